/*
 * Bytes collect in a buffer that outlives each Feed call, so a line split over two reads comes out
 * whole. EndOfLine trims it, updates the state EndLine judges by, and passes it on. Finish belongs
 * after the last Feed, or text without a line end is lost.
 */
#include "scanner/ScanOutputReader.h"

void ScanOutputReader::Feed(const char* data, std::size_t size, const LineSink& sink)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
            EndOfLine(sink);
        else if (line.size() < kMaxLineBytes)
            line += data[i];
        else
            cut = true;
    }
}

void ScanOutputReader::Finish(const LineSink& sink)
{
    if (! line.empty() || cut)
        EndOfLine(sink);
}

void ScanOutputReader::EndOfLine(const LineSink& sink)
{
    std::string text;
    text.swap(line);
    cut = false;
    while (! text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.empty())
        return;
    // "Validating VST_Echo..." leaves "VST_Echo"; the strict size comparison demands at least one
    // character of id.
    static const std::string validating = "Validating ", dots = "...";
    if (text == "Scan complete!")
        scanComplete = true;
    else if (text.size() > validating.size() + dots.size() && text.compare(0, validating.size(), validating) == 0
             && text.compare(text.size() - dots.size(), dots.size(), dots) == 0)
        lastValidated = text.substr(validating.size(), text.size() - validating.size() - dots.size());
    if (sink)
        sink(text);
}

std::string ScanOutputReader::EndLine(bool aborted) const
{
    if (aborted || scanComplete || lastValidated.empty())
        return {};
    return "... Error: " + lastValidated + " ended the scan while it was opened; it is skipped";
}

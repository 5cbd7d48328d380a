#pragma once
// The parent's reading of a scanning child's output: splits the bytes into lines (a line is cut
// at a bounded length, so a child printing without line ends cannot grow memory), remembers the
// id of the last "Validating" line and whether "Scan complete!" came.

#include <cstddef>
#include <functional>
#include <string>

class ScanOutputReader
{
public:
    static constexpr std::size_t kMaxLineBytes = 4096;
    using LineSink = std::function<void(const std::string&)>;

    // Every complete, non-empty line (trailing blanks and CR removed) goes to the sink.
    void Feed(const char* data, std::size_t size, const LineSink& sink);
    // The unfinished last line, if any.
    void Finish(const LineSink& sink);

    bool SawScanComplete() const noexcept { return scanComplete; }
    const std::string& LastValidatedId() const noexcept { return lastValidated; }

    // The line to log when the output has ended: empty when the scan completed, was aborted or
    // probed nothing; else names the plug-in that was open when the child ended.
    std::string EndLine(bool aborted) const;

private:
    void EndOfLine(const LineSink& sink);

    std::string line;
    bool cut = false;
    bool scanComplete = false;
    std::string lastValidated;
};

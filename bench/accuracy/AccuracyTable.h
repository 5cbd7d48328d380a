/*
 * Turns scores into text cells, prints them as rows separated by "|", and reads such a printout
 * back as a baseline. The column list ties the parts together: the cells are built in its order,
 * the header prints it, and the reader finds an earlier run's columns by name and stores them in
 * the present order. The row printer can therefore pair new and old cells by index alone. Pass the
 * header and the rows the same choice about a baseline, since it changes the layout of both.
 */
#pragma once
// The accuracy table: one row per tracker mode and material, and the same row of an earlier run
// beside it when one is given (the file holds an earlier run's printed table).
#include "bench/accuracy/NoteTranscriptionScore.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace accuracy
{
struct Row
{
    std::string mode, material;
    Scores scores;
    // NAN means not applicable and prints as "-".
    double notesPerMinute = NAN; // no-note material only
};

// The order must match the list Cells returns, entry for entry. Renaming a column makes its values
// in earlier tables read as "?".
inline const char* kColumns[] = { "played", "out",   "P",     "R",     "F1",    "F1off", "med_ms", "p90_ms",
                                  "oct%",   "semi%", "retr%", "harm%", "sub%",  "P200",  "n/min" };

// Ratios and error percentages mean nothing when no note was played, so such a row shows "-" for
// them and keeps its count of heard notes. The delays and notes per minute depend on NAN instead.
inline std::vector<std::string> Cells(const Row& row)
{
    const auto number = [](double v, const char* format) {
        if (std::isnan(v))
            return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, format, v);
        return std::string(text);
    };
    const Scores& s = row.scores;
    const bool notes = s.played > 0;
    return { number(s.played, "%.0f"),
             number(s.heard, "%.0f"),
             notes ? number(s.precision, "%.2f") : "-",
             notes ? number(s.recall, "%.2f") : "-",
             notes ? number(s.f1, "%.2f") : "-",
             notes ? number(s.f1Offsets, "%.2f") : "-",
             number(s.medianDelayMs, "%.1f"),
             number(s.p90DelayMs, "%.1f"),
             notes ? number(s.octaveErrorPercent, "%.1f") : "-",
             notes ? number(s.semitoneErrorPercent, "%.1f") : "-",
             notes ? number(s.retriggerPercent, "%.1f") : "-",
             notes ? number(s.harmonicGhostPercent, "%.1f") : "-",
             notes ? number(s.subharmonicGhostPercent, "%.1f") : "-",
             notes ? number(s.precisionWithin200Ms, "%.2f") : "-",
             number(row.notesPerMinute, "%.1f") };
}

inline std::string Trim(const std::string& s)
{
    // Strips spaces only, not tabs. A field of nothing but spaces gives an empty string.
    const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Rows of an earlier table by "mode|material": their cells in this table's columns, found by
// the earlier table's header ("?" for a column it lacks).
inline std::map<std::string, std::vector<std::string>> ReadBaseline(const std::string& path)
{
    // A file that cannot be opened yields an empty map, so every old value later prints as "?".
    std::map<std::string, std::vector<std::string>> rows;
    std::map<std::string, size_t> columnAt;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '|');)
            fields.push_back(Trim(field));
        // Skips lines with fewer than three fields, such as other output printed around the table.
        if (fields.size() < 3)
            continue;
        if (fields[0] == "mode")
        {
            // Each header replaces the positions of the one before, so a file may hold several
            // tables with different columns. Counting starts at 2, after mode and material.
            columnAt.clear();
            for (size_t i = 2; i < fields.size(); ++i)
                columnAt[fields[i]] = i;
            continue;
        }
        // A table printed beside a baseline holds "new (old)": the new value is the earlier run.
        std::vector<std::string> cells;
        for (const char* column : kColumns)
        {
            const auto at = columnAt.find(column);
            // Cuts at the first space, so "0.91 ( 0.88)" gives "0.91". A plain value has no space
            // and is kept whole.
            cells.push_back(at == columnAt.end() || at->second >= fields.size()
                                ? "?"
                                : fields[at->second].substr(0, fields[at->second].find(' ')));
        }
        // If a mode and material occur twice, the later row wins.
        rows[fields[0] + "|" + fields[1]] = cells;
    }
    return rows;
}

inline void PrintHeader(bool withBaseline)
{
    std::printf("%-11s | %-22s", "mode", "material");
    // Names such as "oct%" contain a percent sign, so they are passed as arguments and never as
    // the format.
    for (const char* c : kColumns)
        std::printf(" | %*s", withBaseline ? 13 : 6, c);
    std::printf("\n");
}

inline void PrintRow(const Row& row, const std::map<std::string, std::vector<std::string>>* baseline)
{
    std::printf("%-11s | %-22s", row.mode.c_str(), row.material.c_str());
    const auto cells = Cells(row);
    const std::vector<std::string>* old = nullptr;
    // A row the baseline lacks leaves old null, and its cells then show "?" as the earlier value.
    if (baseline != nullptr)
        if (const auto found = baseline->find(row.mode + "|" + row.material); found != baseline->end())
            old = &found->second;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        if (baseline == nullptr)
            std::printf(" | %6s", cells[i].c_str());
        else
        {
            const std::string was = old != nullptr && i < old->size() ? (*old)[i] : "?";
            std::printf(" | %6s (%5s)", cells[i].c_str(), was.c_str());
        }
    }
    std::printf("\n");
    // Flushed per row so that finished rows are visible while later ones are still being computed.
    std::fflush(stdout);
}
} // namespace accuracy

// Writes the chord dictionary's rows (modules/looper/chords/ChordDictionaryRows.inc) from the
// standard tuning and the chord formulas. Not run by the build: the rows are kept in the
// repository, and the dictionary test checks that these rules still make them byte for byte.
// Usage: strandel_make_chord_dictionary <rows file>
#include "resources/tools/ChordDictionaryRules.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: strandel_make_chord_dictionary <rows file>\n";
        return 2;
    }
    std::vector<chord_dictionary_rules::Row> rows;
    std::string error;
    if (!chord_dictionary_rules::MakeRows(rows, error))
    {
        std::cerr << "strandel_make_chord_dictionary: " << error << "\n";
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << chord_dictionary_rules::RowsText(rows);
    out.close();
    if (!out)
    {
        std::cerr << "strandel_make_chord_dictionary: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << rows.size() << " rows written to " << argv[1] << "\n";
    return 0;
}

#pragma once
// The root and quality a chord name gives the live track's selection.

// C 0, D 2, E 4, F 5, G 7, A 9, B 11 from the first character, lowered by a 'b' or raised by a '#'
// second character (modulo 12); -1 for any other first character or no name.
int ChordRootOfName(const char* name) noexcept;
// The dictionary quality of the name's suffix (the first that ends it, in the order "add2", "sus4",
// "sus2", "maj9", "m9", "9", "aug7", "dim7", "maj7", "m7", "7", "5", "aug", "dim", "m"); 0 for none.
int ChordQualityOfName(const char* name) noexcept;

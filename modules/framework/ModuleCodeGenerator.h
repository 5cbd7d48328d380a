#pragma once
// Translates a tree-text document into C source for a stack machine: the first text is the main
// program, then one function per node with sub-nodes, each taking and returning a pointer into
// the stack of values. Plain C++ (no JUCE).

#include <string>
#include <vector>

struct TreeTextNode;

std::vector<std::string> GenerateModuleCode(const TreeTextNode& root);

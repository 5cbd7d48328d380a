#pragma once
// The code module's panel editor: each frame it takes the frame's keys, scrolls by the wheel,
// draws the document's character grid with one glyph texture per printable character, a scroll
// thumb and a "SAVE" button that runs the code generator.

#include "modules/framework/CodeDocument.h"
#include "modules/framework/KeyRecords.h"

#include <memory>

class ModuleAPI;
class Texture;
struct MouseState;
struct Sprite;

class CodeModuleEditor
{
public:
    static constexpr int kVisibleRows = 30;
    static constexpr float kLowestScroll = -73.0f;
    static constexpr char kFirstGlyph = 32, kLastGlyph = 126;

    CodeModuleEditor(ModuleAPI& api, std::unique_ptr<TreeTextNode> document, const CodeDocument::Keys& keys);

    void Frame(const Sprite& area, MouseState& mouse, const KeyRecords& keys);

    CodeDocument& Document() { return document; }
    float Scroll() const { return scroll; }
    int RowOffset() const;
    // How often "SAVE" ran the code generator; the generated texts are not kept.
    int GeneratorRuns() const { return generatorRuns; }

private:
    void MakeTextures();
    void DrawGrid(const Sprite& grid);
    void DrawCell(const Sprite& grid, int32_t column, int32_t screenRow, char c, bool atCursor, bool lit);

    ModuleAPI& api;
    CodeDocument document;
    float scroll = 0.0f;
    int generatorRuns = 0;
    Texture* glyphs[kLastGlyph - kFirstGlyph + 1] = {};
    Texture* background = nullptr;
    Texture* thumb = nullptr;
    Texture* button = nullptr;
};

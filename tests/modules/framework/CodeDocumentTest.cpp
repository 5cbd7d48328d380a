// The code module's editor: the document's grid layout, the editing keys, the drawn grid and
// scroll, and the code generator's texts (a snapshot; STRANDEL_GOLDEN=print prints it afresh).
#include "CodeDocumentFuzz.h"
#include "FakeModuleAPI.h"
#include "TemporaryHomeEnvironment.h"

#include "app/UserDataFolder.h"
#include "modules/framework/CodeModule.h"
#include "modules/framework/CodeModuleEditor.h"
#include "modules/framework/EditorKeyCodes.h"
#include "modules/framework/ModuleCodeGenerator.h"
#include "render/KeyEvent.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Eight rows when laid out, because the closing braces take none. Eight names and five values make
// the 13 nodes that the size checks below count on.
const char* const kDocument = "Voice : {\n"
                              "   gain : 2\n"
                              "   osc : {\n"
                              "      freq : 440\n"
                              "      wave : saw\n"
                              "   }\n"
                              "   out : {\n"
                              "      level : gain\n"
                              "      tone : osc\n"
                              "   }\n"
                              "}\n";

// The length is passed along with the pointer. The returned tree is handed over to the
// CodeDocument or editor that the test builds from it.
std::unique_ptr<TreeTextNode> Parse(const std::string& text)
{
    return CodeDocument::Parse(text.c_str(), text.size());
}

// The tests press the same codes that the documents are built with, so no test depends on what the
// codes are.
const CodeDocument::Keys kKeys = EditorKeyCodes();

KeyEvent Key(int code)
{
    KeyEvent k;
    k.keyCode = code;
    return k;
}

// Picks no node between presses. After cursor moves, a letter or Return still acts on the node
// that was current before them, until PickCurrentNode runs again.
void Press(CodeDocument& d, int code, int times = 1)
{
    for (int i = 0; i < times; ++i)
        d.HandleKey(Key(code));
}

// Cursor to (column, row) from (0, 0), then the node there becomes current, as a drawn frame does.
void MoveTo(CodeDocument& d, int column, int row)
{
    // 60 steps left reach column 0 from anywhere, since the column never passes 50. Rows have no
    // such limit, so the steps up are counted from the cursor's own row.
    Press(d, kKeys.leftKey, 60);
    Press(d, kKeys.upKey, d.CursorRow());
    Press(d, kKeys.rightKey, column);
    Press(d, kKeys.downKey, row);
    d.PickCurrentNode();
}

// Matches only the cell where a node starts. A position further inside a name gives "(none)", so a
// hit also proves the node's exact column.
std::string NameAt(const CodeDocument& d, int column, int row)
{
    for (const auto& p : d.Placement())
        if (p.cell.column == column && p.cell.row == row)
            return p.node->name;
    return "(none)";
}

// A host whose textures record and whose drawn sprites keep their texture, colour and glow.
class DrawingAPI : public FakeModuleAPI
{
public:
    // The texture pointer is borrowed from `textures` and serves as the sprite's identity. The
    // colour is a copy of the one set when the sprite was drawn.
    struct Drawn
    {
        Texture* texture;
        CanvasColor colour;
        float meter;
        Sprite sprite;
    };
    // The host owns the textures. Each sits behind its own pointer, so the address handed out
    // stays valid while the vector grows. Its index is the order of creation, which Glyphs and the
    // tests use to tell characters apart.
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }
    // A button takes a place in `textures` like any other texture, so creating one before the
    // glyphs would shift their indices.
    Texture* CreateButton(const char*, const Canvas2::Style*) override { return CreateTexture(1); }
    void SetColor(CanvasColor c) override { colour = c; }
    void DrawSprite(const Sprite& sprite, Texture* texture, float, float meter) override
    {
        // The colour comes from the last SetColor call, so the order of SetColor and DrawSprite
        // decides what is recorded.
        drawn.push_back({ texture, colour, meter, sprite });
    }
    void DrawOverlay(float, float, float, float) override { ++overlays; }

    // The glyph sprites of the last frame (the editor's first 95 textures are its glyphs).
    std::vector<Drawn> Glyphs(size_t firstTexture) const
    {
        // Keeps the order of drawing, which the front() and back() checks rely on, and drops
        // sprites with other textures, such as buttons. Once something has been drawn, at least 95
        // textures must exist from firstTexture on. Index 0 is the space, so a character's texture
        // is its code minus 32.
        std::vector<Drawn> glyphs;
        for (const Drawn& d : drawn)
            for (size_t g = 0; g < 95; ++g)
                if (d.texture == textures[firstTexture + g].get())
                    glyphs.push_back(d);
        return glyphs;
    }

    // Neither this list nor `drawn` is emptied between frames. A test clears `drawn` itself before
    // the frame it wants to look at, and must leave `textures` alone.
    std::vector<std::unique_ptr<SecretTexture>> textures;
    std::vector<Drawn> drawn;
    CanvasColor colour;
    int overlays = 0;
};

const CanvasColor kCursor = Color(0xFF30F0F0);
}

TEST(CodeDocument, NodesAreLaidOutOnePerRowWithValuesBesideTheirNames)
{
    CodeDocument d(Parse(kDocument), kKeys);
    struct Expected
    {
        const char* name;
        int column, row, height;
    };
    // Each level indents by one column. A value starts after its name and the three characters " :
    // ", so the 2 beside "gain" is at 1 + 4 + 3 = 8 and the "gain" beside "level" at 2 + 5 + 3 =
    // 10. A block's height counts its own row and those of its children: 3 for "osc".
    const Expected expected[] = {
        { "Voice", 0, 0, 8 }, { "gain", 1, 1, 1 }, { "2", 8, 1, 1 },    { "osc", 1, 2, 3 },
        { "freq", 2, 3, 1 },  { "440", 9, 3, 1 },  { "wave", 2, 4, 1 }, { "saw", 9, 4, 1 },
        { "out", 1, 5, 3 },   { "level", 2, 6, 1 }, { "gain", 10, 6, 1 }, { "tone", 2, 7, 1 },
        { "osc", 9, 7, 1 },
    };
    // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(d.Placement().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const auto& p = d.Placement()[i];
        EXPECT_EQ(p.node->name, expected[i].name) << i;
        EXPECT_EQ(p.cell.column, expected[i].column) << expected[i].name;
        EXPECT_EQ(p.cell.row, expected[i].row) << expected[i].name;
        EXPECT_EQ(p.cell.height, expected[i].height) << expected[i].name;
    }
    // A name with a value beside it carries the separator in its grid text, while a block's name
    // stands alone.
    EXPECT_EQ(CodeDocument::GridText(*d.Placement()[1].node), "gain : ");
    EXPECT_EQ(CodeDocument::GridText(*d.Placement()[0].node), "Voice");
}

TEST(CodeDocument, ReturnInsertsAfterTheCurrentNodeButNeverAtTheRootOrWithoutOne)
{
    CodeDocument d(Parse(kDocument), kKeys);
    // Moves the cursor to column 3, row 2 without picking a node, so the Return that follows can
    // be seen sending it back to the origin.
    Press(d, kKeys.rightKey, 3);
    Press(d, kKeys.downKey, 2);
    Press(d, kKeys.returnKey); // no node is current before a frame picks one
    EXPECT_EQ(d.CursorColumn(), 0);
    EXPECT_EQ(d.CursorRow(), 0);
    // The cursor is at the origin now, so this picks the root. The next two keys must leave all 13
    // nodes in place.
    d.PickCurrentNode();
    ASSERT_NE(d.Current(), nullptr);
    EXPECT_EQ(d.Current()->node->name, "Voice");
    Press(d, kKeys.returnKey);
    Press(d, kKeys.backspaceKey);
    EXPECT_EQ(d.Placement().size(), 13u) << "the root is neither extended nor removed";
    EXPECT_EQ(d.CursorColumn(), 0);

    MoveTo(d, 3, 3); // inside "freq"
    ASSERT_EQ(d.Current()->node->name, "freq");
    // The new node takes the row below "freq" in the same block, and the cursor goes to its first
    // column. Its value is at 2 + 1 + 3 = 6, "wave" moves from row 4 to row 5 and the root grows
    // from 8 rows to 9.
    Press(d, kKeys.returnKey);
    EXPECT_EQ(d.CursorColumn(), 2);
    EXPECT_EQ(d.CursorRow(), 4);
    EXPECT_EQ(NameAt(d, 2, 4), "_");
    EXPECT_EQ(NameAt(d, 6, 4), "_") << "the new node's value";
    EXPECT_EQ(NameAt(d, 2, 5), "wave");
    EXPECT_EQ(d.Placement()[0].cell.height, 9);

    // Picks the new node under the moved cursor. Backspace removes the current node, not whatever
    // the cursor happens to be on.
    d.PickCurrentNode();
    ASSERT_EQ(d.Current()->node->name, "_");
    Press(d, kKeys.backspaceKey);
    EXPECT_EQ(d.Current(), nullptr);
    EXPECT_EQ(NameAt(d, 2, 4), "wave");
    Press(d, kKeys.backspaceKey); // nothing is current: nothing more goes
    EXPECT_EQ(d.Placement().size(), 13u);
}

TEST(CodeDocument, LettersReplaceInsideANameAppendJustPastItAndAreIgnoredFurtherOut)
{
    CodeDocument d(Parse(kDocument), kKeys);
    // Puts the cursor on the first letter of "freq", which covers columns 2 to 5. The typed X
    // replaces the f in lower case and moves the cursor one column on.
    MoveTo(d, 2, 3);
    Press(d, 'X');
    EXPECT_EQ(NameAt(d, 2, 3), "xreq");
    EXPECT_EQ(d.CursorColumn(), 3);
    Press(d, kKeys.rightKey, 3); // column 6: just past the name
    Press(d, 'Y');
    Press(d, 'z');
    EXPECT_EQ(NameAt(d, 2, 3), "xreqyz");
    // The name now has six letters, so its value starts at 2 + 6 + 3 = 11 instead of 9.
    EXPECT_EQ(NameAt(d, 11, 3), "440") << "the value moved with the longer name";
    EXPECT_EQ(d.CursorColumn(), 8);
    // Column 8 is just past the six letters, where typing would still append. One step further, at
    // column 9, a letter changes nothing and does not move the cursor.
    Press(d, kKeys.rightKey);
    Press(d, 'Q');
    EXPECT_EQ(NameAt(d, 2, 3), "xreqyz");
    EXPECT_EQ(d.CursorColumn(), 9);
    KeyEvent control = Key('S');
    control.modifiers = 2;
    d.HandleKey(control);
    Press(d, '1');
    EXPECT_EQ(NameAt(d, 2, 3), "xreqyz");
}

TEST(CodeDocument, TheCursorStaysInsideColumnsZeroToFiftyAndRowsFromZero)
{
    CodeDocument d(Parse(kDocument), kKeys);
    Press(d, kKeys.leftKey);
    Press(d, kKeys.upKey);
    EXPECT_EQ(d.CursorColumn(), 0);
    EXPECT_EQ(d.CursorRow(), 0);
    // 60 steps right stop at column 50, while 100 steps down all count, although the document has
    // only 8 rows.
    Press(d, kKeys.rightKey, 60);
    Press(d, kKeys.downKey, 100);
    EXPECT_EQ(d.CursorColumn(), 50);
    EXPECT_EQ(d.CursorRow(), 100);
    d.PickCurrentNode();
    EXPECT_EQ(d.Current(), nullptr) << "no node holds row 100";
}

TEST(CodeEditor, TheGridDrawsEveryVisibleCharacterOnceWithTheCursorInCyan)
{
    DrawingAPI api;
    CodeModuleEditor editor(api, Parse(kDocument), kKeys);
    const Sprite area(600, 300);
    MouseState mouse;
    // A frame draws first and picks the current node afterwards, so the glow of the current block
    // shows from the second frame on.
    editor.Frame(area, mouse, {});
    ASSERT_NE(editor.Document().Current(), nullptr) << "the frame picks the cursor's node";
    EXPECT_EQ(api.Glyphs(0).front().meter, 0.0f) << "nothing was current while it drew";
    api.drawn.clear();
    editor.Frame(area, mouse, {});
    const auto glyphs = api.Glyphs(0);
    // The summed length of the 13 grid texts. The two spaces in each " : " are drawn as glyphs
    // too: 51 other characters and 10 spaces.
    EXPECT_EQ(glyphs.size(), 61u);
    int cyan = 0;
    for (const auto& g : glyphs)
        cyan += g.colour == kCursor ? 1 : 0;
    EXPECT_EQ(cyan, 1);
    EXPECT_EQ(glyphs.front().texture, api.textures['V' - 32].get());
    EXPECT_EQ(glyphs.front().colour, kCursor);
    EXPECT_EQ(glyphs.front().meter, 1.0f) << "the root is current: all its rows are lit";
    // The counter is not reset between frames, so this covers both frames drawn so far.
    EXPECT_EQ(api.overlays, 2);

    // The cursor off every character: the underscore stands in for it.
    api.drawn.clear();
    // Six steps put the cursor at column 6 of row 0, past "Voice" in columns 0 to 4. The frame
    // handles the keys before it draws, so the extra glyph shows at once: 61 + 1 = 62, with the
    // underscore last.
    const KeyEvent keys[] = { Key(kKeys.rightKey), Key(kKeys.rightKey), Key(kKeys.rightKey),
                              Key(kKeys.rightKey), Key(kKeys.rightKey), Key(kKeys.rightKey) };
    editor.Frame(area, mouse, { keys, 6 });
    const auto moved = api.Glyphs(0);
    ASSERT_EQ(moved.size(), 62u);
    EXPECT_EQ(moved.back().texture, api.textures['_' - 32].get());
    EXPECT_EQ(moved.back().colour, kCursor);
}

TEST(CodeEditor, TheWheelScrollsDownToRowSeventyThreeAndSaveRunsTheGenerator)
{
    DrawingAPI api;
    CodeModuleEditor editor(api, Parse(kDocument), kKeys);
    const Sprite area(600, 300);
    MouseState mouse;
    mouse.wy = 1.0f;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.Scroll(), 0.0f);
    // A wheel step counts for four rows, so -0.5 scrolls by -2. The earlier step up had no effect,
    // because the scroll does not go above 0.
    mouse.wy = -0.5f;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.Scroll(), -2.0f);
    api.drawn.clear();
    // Would scroll to -402, but stops at -73. The eight rows and the cursor are then all above the
    // visible area.
    mouse.wy = -100.0f;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.Scroll(), -73.0f);
    EXPECT_EQ(editor.RowOffset(), -73);
    EXPECT_TRUE(api.Glyphs(0).empty()) << "every row is scrolled out";
    // A wheel value that is not a number must leave the scroll as it was. Once added in, it would
    // stay in every later sum.
    mouse.wy = NAN;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.Scroll(), -73.0f);

    // Clears the NaN wheel before the click. The pointer is placed as a share of the area, 35%
    // across and 92% down, and still hits the button with the rows scrolled away.
    mouse = MouseState();
    mouse.mx = int(0.35f * 600);
    mouse.my = int(0.92f * 300);
    mouse.click = 1;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.GeneratorRuns(), 1);
    mouse.mute = 1;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.GeneratorRuns(), 1) << "a muted pointer clicks nothing";
}

TEST(CodeEditor, WithoutADocumentOnlyTheCursorShowsAndEditingDoesNothing)
{
    DrawingAPI api;
    CodeModuleEditor editor(api, nullptr, kKeys);
    const Sprite area(600, 300);
    MouseState mouse;
    const KeyEvent keys[] = { Key(kKeys.rightKey), Key(kKeys.downKey), Key(kKeys.returnKey), Key(kKeys.backspaceKey),
                              Key('A') };
    editor.Frame(area, mouse, { keys, 5 });
    // Return leaves the cursor alone here. In a document that has nodes but no current one, it
    // sends the cursor to the origin.
    EXPECT_EQ(editor.Document().CursorColumn(), 1);
    EXPECT_EQ(editor.Document().CursorRow(), 1);
    const auto glyphs = api.Glyphs(0);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].texture, api.textures['_' - 32].get());
    // The same spot that runs the generator when there is a document. Without a root there is
    // nothing to generate from, so the count stays 0.
    mouse.mx = int(0.35f * 600);
    mouse.my = int(0.92f * 300);
    mouse.click = 1;
    editor.Frame(area, mouse, {});
    EXPECT_EQ(editor.GeneratorRuns(), 0);
}

TEST(CodeEditor, TheModuleReadsItsDocumentFromTheSkinsFolder)
{
    DrawingAPI api;
    const juce::File file = juce::File(juce::String(GetUserDataFolder("Skins/ZIVU"))).getChildFile("Vadeviv.skin");
    // Removes any earlier file, so the first module meets a missing one and has no root. The
    // document is read while a module is built, so the written file needs a new module.
    file.deleteFile();
    EXPECT_EQ(CodeModule(api, LoadData {}).Editor().Document().Root(), nullptr);
    ASSERT_TRUE(file.replaceWithText(kDocument));
    CodeModule module(api, LoadData {});
    ASSERT_NE(module.Editor().Document().Root(), nullptr);
    EXPECT_EQ(module.Editor().Document().Root()->name, "Voice");
    file.deleteFile();
}

TEST(CodeGenerator, TextsMatchTheirSnapshot)
{
    const auto root = Parse(kDocument);
    const auto texts = GenerateModuleCode(*root);
    // The main text comes first, then one function per block, a parent before its children. A
    // plain value is pushed as it is written, as `saw` is, while a value that names an earlier
    // node becomes a read relative to the stack.
    const std::vector<std::string> snapshot = {
        "\nint main()\n{\n   O stack[1900];\n   Voice(stack);\n}\n",
        "O* Voice(O* stack) {\n    *stack++ = 2;\n    stack = osc(stack);\n    stack = out(stack);\n    return stack;\n}",
        "O* osc(O* stack) {\n    *stack++ = 440;\n    *stack++ = saw;\n    return stack;\n}",
        "O* out(O* stack) {\n    *stack++ = stack[-4];\n    *stack++ = stack[-3];\n    return stack;\n}",
    };
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    if (golden != nullptr && std::string(golden) == "print")
    {
        for (const auto& t : texts)
            std::printf("---\n%s\n", t.c_str());
        // Leaves before the comparison, so a run in print mode checks nothing.
        return;
    }
    EXPECT_EQ(texts, snapshot);
}

TEST(CodeGenerator, BareNamesTypedBlocksAndMoreThanAHundredFunctionsKeepTheirTexts)
{
    // Covers three forms at once: the type after the colon becomes a call made first, a name
    // without a value an assignment to stack[-1], and a name with a value a push.
    const auto root = Parse("top : Mix {\n   reset,\n   a : 1\n}\n");
    ASSERT_NE(root, nullptr);
    const auto texts = GenerateModuleCode(*root);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "O* top(O* stack) {\n    stack = Mix(stack);\n    stack[-1] = reset\n    *stack++ = 1;\n"
                        "    return stack;\n}");

    std::string many = "root : {\n";
    for (int i = 0; i < 150; ++i)
        many += "   f" + std::to_string(i) + " : {\n      x : 1\n      y : 2\n   }\n";
    many += "}\n";
    const auto lots = GenerateModuleCode(*Parse(many));
    // One main text, one function for the root and 150 for its blocks, so block i has index i + 2.
    ASSERT_EQ(lots.size(), 152u);
    const std::string end = "stack = f149(stack);\n    return stack;\n}";
    // Must hold before the next line, where the unsigned subtraction would wrap for a shorter
    // text.
    ASSERT_GE(lots[1].size(), end.size());
    EXPECT_EQ(lots[1].substr(lots[1].size() - end.size()), end);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(lots[size_t(i) + 2],
                  "O* f" + std::to_string(i) + "(O* stack) {\n    *stack++ = 1;\n    *stack++ = 2;\n    return stack;\n}");
}

TEST(CodeDocumentFuzz, SeededHostileDocumentsAndKeyFloodsKeepTheInvariants)
{
    EXPECT_EQ(code_document_fuzz::RunSeeded(7, 40), 0);
}

// The remote display server on loopback: what the display program receives per pass and frame,
// byte for byte, and how pointer datagrams come back in.
#include "RemoteDisplayPeer.h"
#include "ui/TestPages.h"

#include "render/PointerDatagram.h"
#include "render/SecretTexture.h"
#include "render/UDPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>

namespace
{
    // A base page whose body the test gives; it counts its frames and keeps the pointer it saw.
    class StreamedPage : public View
    {
    public:
        using Body = std::function<void (StreamedPage&, const Sprite& window, int frame)>;
        explicit StreamedPage (ModuleAPI& host) : View (host, 0) {}

        // The cast is unchecked and holds as long as the host's canvas makes SecretTexture
        // objects.
        SecretTexture* NewTexture()
        {
            return static_cast<SecretTexture*> (GetCanvas()->CreateTexture (SecretTexture::lit));
        }
        // Runs on the server's passes while the test thread waits, hence the atomic counters. The
        // body sees the number of frames finished before it, so its first frame is 0.
        bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&) override
        {
            // Stored before the click is counted: a test that waits for a new seenX should wait on
            // a record without a click, or the count may still be one behind.
            seenX.store (pointer.mx);
            clicks += pointer.Click() ? 1 : 0;
            if (body)
                body (*this, window, frames.load());
            ++frames;
            return true;
        }

        bool BlocksPointer() const override { return blocksPointer; }

        // The body and blocksPointer are plain members, so set them before Start, while no pass is
        // running.
        Body body;
        bool blocksPointer = true;
        std::atomic<int> frames { 0 };
        std::atomic<int> seenX { -1 };
        std::atomic<int> clicks { 0 };
    };

    // Appends bytes that need not form records, for tests that care about the length alone. It
    // sets `changed` itself because it goes past the list's drawing methods.
    void FillRaw (DrawCommandList& list, int n)
    {
        const std::vector<uint8_t> filler ((size_t) n, 0xab);
        list.bytes.AppendBytes (filler.data(), n);
        list.changed = true;
    }

    void AppendInt (Datagram& d, int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            d.push_back ((uint8_t) ((uint32_t) v >> (8 * k)));
    }

    // Builds the datagram expected for a texture: 3 header bytes, the id, then for each layer a
    // flag byte, a 4-byte length and the list. That is 3 + 4 + 2 * 5 = 17 bytes besides the two
    // lists. The texture must not change while this reads it.
    Datagram ExpectedTexture (const SecretTexture& t)
    {
        Datagram d { 'q', 0, '*' };
        AppendInt (d, t.GetId());
        for (int layer : { 0, 1 })
        {
            const DrawCommandList& list = t.GetList (layer);
            d.push_back ((uint8_t) list.UniformFlags);
            AppendInt (d, list.GetLength());
            d.insert (d.end(), list.GetData(), list.GetData() + list.GetLength());
        }
        return d;
    }

    size_t Count (const std::vector<Datagram>& all, uint8_t type)
    {
        size_t n = 0;
        for (const Datagram& d : all)
            n += ! d.empty() && d[0] == type;
        return n;
    }

    // Members are destroyed in reverse order, so the server goes first, while the loop and the
    // host it was given still exist.
    struct Remote
    {
        CanvasHostAPI host;
        TestRenderLoop loop { host };
        RemoteDisplayPeer peer;
        std::unique_ptr<UDPServer> server;

        // Call this before Start, so that the loop has its page from the first pass.
        StreamedPage* Page()
        {
            auto* page = new StreamedPage (host);
            loop.OpenView (page);
            return page;
        }
        void Start (bool viewport = true)
        {
            ASSERT_TRUE (peer.bound) << "127.0.0.1:2118 is taken";
            server = std::make_unique<UDPServer> (host, loop, nullptr, 0);
            // Without a viewport the server sends pass markers but draws no frame, which the first
            // test relies on.
            if (viewport)
                server->SetViewport (800, 600, 0, 0);
        }
        // The datagrams of one frame that sent sprites: the 'o's after a pass marker.
        std::vector<Datagram> FirstSpriteFrame() const
        {
            std::vector<Datagram> frame;
            for (const Datagram& d : peer.received)
            {
                // A marker ends the frame only once a run has been found, so passes without
                // sprites at the start are skipped: m m o o m o gives the first two runs.
                if (d[0] == 'm' && ! frame.empty())
                    break;
                if (d[0] == 'o')
                    frame.push_back (d);
            }
            return frame;
        }
    };
}

TEST (UDPServer, FirstPassesSendOnlyCountedPassMarkersUntilAViewportIsSetAndDetachStopsThem)
{
    Remote r;
    r.Page();
    r.Start (false);
    ASSERT_TRUE (r.peer.CollectUntil ([] (const auto& all) { return all.size() >= 20; }));
    // The marker is 'm', the pass number as a little-endian int, and '*'. Numbers start at 1.
    EXPECT_EQ (r.peer.received[0], (Datagram { 'm', 1, 0, 0, 0, '*' }));
    for (size_t i = 0; i < 20; ++i)
    {
        ASSERT_EQ (r.peer.received[i].size(), 6u);
        EXPECT_EQ (RemoteDisplayPeer::Int32At (r.peer.received[i], 1), (int32_t) i + 1);
    }
    // Twenty passes have gone by, yet the loop has drawn nothing.
    EXPECT_EQ (r.loop.GetFrameCount(), 0);
    ASSERT_GE (r.host.logs.size(), 2u);
    EXPECT_EQ (r.host.logs[0], "Begin initialising UDP");
    EXPECT_EQ (r.host.logs[1], "End initialising UDP");
    r.server->SetViewport (640, 480, 0, 0);
    EXPECT_EQ (r.host.logs.back(), "Error: No Display!");  // no window to find a display for
    EXPECT_FLOAT_EQ (r.server->GetDotsPerInch(), 80.0f);

    float scale = r.server->GetScale();
    EXPECT_EQ (scale, 2.0f);
    EXPECT_FALSE (r.server->HasRendered());
    EXPECT_FALSE (r.server->ScreenshotRequest());
    EXPECT_FALSE (r.server->GetLayerFlag (0));

    // Detach has to return soon, not wait on a thread that goes on running.
    const double before = juce::Time::getMillisecondCounterHiRes();
    r.server->Detach();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    const int passes = r.server->GetPassCount();
    r.peer.received.clear();
    // The condition is never true, so this drains the socket for 0.2 s, including markers sent
    // before Detach but not yet read.
    r.peer.CollectUntil ([] (const auto&) { return false; }, 0.2);
    // If nothing was left to read, the pass count itself is used and the comparison holds.
    const int32_t last = r.peer.received.empty() ? passes : RemoteDisplayPeer::Int32At (r.peer.received.back(), 1);
    EXPECT_EQ (last, passes) << "no pass after Detach";
    EXPECT_EQ (r.server->GetPassCount(), passes);
}

TEST (UDPServer, TexturesGoOutOnceByteForByteAndOnlyBelow1400BytesUntilTheyChange)
{
    Remote r;
    StreamedPage* page = r.Page();
    SecretTexture* known = page->NewTexture();
    known->DrawRectangle ({ 0.1f, 0.1f, 0.8f, 0.8f }, 0.1f, 0.0f, 0.5f);
    known->DrawText ("GAIN", { 0.0f, 0.0f, 1.0f, 0.3f }, 0.7f, 1, 1);
    SecretTexture* fits = page->NewTexture();  // 17 + 1382 = 1399 bytes
    FillRaw (fits->colourList, 1000);
    FillRaw (fits->heightList, 382);
    SecretTexture* tooLong = page->NewTexture();  // 1400 bytes: dropped
    // Together with the next line this gives 17 + 1000 + 383 = 1400 bytes, one more than the
    // largest size that goes out.
    FillRaw (tooLong->colourList, 1000);
    FillRaw (tooLong->heightList, 383);
    page->body = [=] (StreamedPage& p, const Sprite& window, int frame) {
        // The sixth frame takes one byte off the height list, which brings the datagram to 1399
        // bytes.
        if (frame == 5)
        {
            tooLong->Clear();
            FillRaw (tooLong->colourList, 1000);
            FillRaw (tooLong->heightList, 382);
        }
        // All three textures are drawn in every frame, so an unchanged one that was sent again
        // would show up as a second index below.
        int i = 0;
        for (SecretTexture* t : { known, fits, tooLong })
            p.GetCanvas()->DrawSprite (window, *t, { 0.1f * (float) i++, 0.0f, 0.1f, 0.1f }, 0.0f);
    };
    r.Start();
    // The wait has to reach past frame 5, or the shortened texture would not have gone out yet.
    ASSERT_TRUE (r.peer.CollectUntil ([] (const auto& all) { return Count (all, 'o') >= 12; }));
    // Ends the passes before the lists are read here, as the body draws on the server's side.
    r.server.reset();

    std::map<int32_t, std::vector<size_t>> byId;  // the indices of each texture's datagrams
    for (size_t i = 0; i < r.peer.received.size(); ++i)
        if (r.peer.received[i][0] == 'q')
            byId[RemoteDisplayPeer::Int32At (r.peer.received[i], 3)].push_back (i);
    ASSERT_EQ (byId[known->GetId()].size(), 1u);
    EXPECT_EQ (r.peer.received[byId[known->GetId()][0]], ExpectedTexture (*known));
    ASSERT_EQ (byId[fits->GetId()].size(), 1u);
    EXPECT_EQ (r.peer.received[byId[fits->GetId()][0]].size(), 1399u);
    ASSERT_EQ (byId[tooLong->GetId()].size(), 1u) << "sent once, after it changed to fit";
    // The shortened texture must come after the one that fitted from the start, which shows that
    // it was held back until it changed.
    const size_t resent = byId[tooLong->GetId()][0];
    EXPECT_EQ (r.peer.received[resent].size(), 1399u);
    EXPECT_GT (resent, byId[fits->GetId()][0]);
    // Looking up a missing id would add an empty entry, but the assertions above rule that out;
    // three entries mean that no other texture was sent.
    EXPECT_EQ (byId.size(), 3u);
}

TEST (UDPServer, SpriteRunsAreCutAtFiftyAndLinesTravelAsIdZero)
{
    // Static, so the body can use it without a capture and it outlasts every frame.
    static const float points[] = { 0.0f, 0.0f, 1.0f, 1.0f };
    Remote r;
    StreamedPage* page = r.Page();
    SecretTexture* t = page->NewTexture();
    t->DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.5f);
    page->body = [=] (StreamedPage& p, const Sprite& window, int) {
        // 120 quads of one texture make runs of 50, 50 and 20.
        for (int i = 0; i < 120; ++i)
            p.GetCanvas()->DrawSprite (window, *t, { 0.01f * (float) i, 0.5f, 0.01f, 0.02f }, 0.0f);
        p.GetCanvas()->DrawLine (window, points, 2, 0.1f, 0.0f, 1.0f, false);
    };
    r.Start();
    // A frame sends four runs, so twelve runs stand for three frames, which the frame count at the
    // end relies on.
    ASSERT_TRUE (r.peer.CollectUntil ([] (const auto& all) { return Count (all, 'o') >= 12; }));
    // Detach rather than destroy, because the statistics are still read from the server below.
    r.server->Detach();

    const std::vector<Datagram> frame = r.FirstSpriteFrame();
    std::vector<int> counts;
    for (const Datagram& d : frame)
    {
        counts.push_back (d[1]);
        EXPECT_EQ (d[2], '*');
        // The header is 3 bytes and each sprite takes 20: an id and four floats. A full run of 50
        // is thus 1003 bytes.
        EXPECT_EQ (d.size(), 3u + 20u * d[1]);
    }
    EXPECT_EQ (counts, (std::vector<int> { 50, 50, 20, 2 }));  // the textured quads, then parent and line
    // Must hold before frame[1] and frame[3] are used.
    ASSERT_EQ (frame.size(), 4u);

    const Datagram& first = frame[0];
    EXPECT_EQ (RemoteDisplayPeer::Int32At (first, 3), t->GetId());
    // The reference quad comes from the same 800 by 600 window that Start sets, at the place of
    // the body's first sprite.
    const Sprite expected = MakePlainSprite (Sprite (800, 600), 0.0f, 0.5f, 0.01f, 0.02f);
    EXPECT_FLOAT_EQ (RemoteDisplayPeer::FloatAt (first, 7), expected.xx);
    EXPECT_FLOAT_EQ (RemoteDisplayPeer::FloatAt (first, 11), expected.yy);
    EXPECT_FLOAT_EQ (RemoteDisplayPeer::FloatAt (first, 15), expected.ww);
    EXPECT_FLOAT_EQ (RemoteDisplayPeer::FloatAt (first, 19), expected.hh);
    // The last of the 50 sprites in the second run, whose id starts at byte 983.
    EXPECT_EQ (RemoteDisplayPeer::Int32At (frame[1], 3 + 20 * 49), t->GetId());

    const Datagram& tail = frame[3];
    EXPECT_EQ (RemoteDisplayPeer::Int32At (tail, 3), 0) << "the untextured parent quad";
    EXPECT_FLOAT_EQ (RemoteDisplayPeer::FloatAt (tail, 15), 800.0f);
    // The second sprite starts at 3 + 20 = 23, and its four floats follow at 27, 31, 35 and 39.
    // For a line they all hold 0.01 instead of a place and size.
    EXPECT_EQ (RemoteDisplayPeer::Int32At (tail, 23), 0) << "the line";
    for (size_t offset : { 27u, 31u, 35u, 39u })
        EXPECT_EQ (RemoteDisplayPeer::FloatAt (tail, offset), 0.01f);

    // The starting values differ from those expected below, so a GetStats that left them alone
    // would fail.
    int renderRate = 149, frameRate = 0, drawCalls = 0;
    EXPECT_TRUE (r.server->GetStats (renderRate, frameRate, drawCalls));
    EXPECT_EQ (renderRate, 100);
    EXPECT_GT (frameRate, 0);
    // The frame took four datagrams but counts as two runs: cutting the 120 quads at fifty does
    // not add to the number.
    EXPECT_EQ (drawCalls, 2) << "the runs of the last frame";
    EXPECT_GT (r.loop.GetFrameCount(), 2);
}

TEST (UDPServer, APointerDatagramFromTheDisplayReachesThePages)
{
    Remote r;
    StreamedPage* page = r.Page();
    r.Start();
    // Waits until the stream is well under way, so that the record arrives while passes are
    // running.
    ASSERT_TRUE (r.peer.CollectUntil ([] (const auto& all) { return Count (all, 'o') + Count (all, 'm') >= 40; }));
    // A datagram of another type goes first; it must not keep the real record behind it from being
    // read.
    ASSERT_TRUE (r.peer.Send (Datagram (30, 'X')));
    ASSERT_TRUE (r.peer.Send (RemoteDisplayPeer::Pointer (123, 45, 0, 0, 1, 0, 1, 0, 0)));
    // The deadline only bounds a failing test; the loop ends as soon as a frame has seen the
    // position.
    const double end = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (page->seenX.load() != 123 && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (5);
    EXPECT_EQ (page->seenX.load(), 123);
}

// The state a pointer datagram sets stays until the next one, about 200 frames a second: its click
// acts in one frame only. Datagrams that come twice, cut short or in the wrong order still give
// one click per press.
TEST (UDPServer, EveryPressFromTheDisplayClicksOnceWhateverItsDatagramsDo)
{
    Remote r;
    StreamedPage* page = r.Page();
    page->blocksPointer = false; // as the rack page: nothing mutes the pointer from frame to frame
    r.Start();
    // The condition looks at the page's frames, not at the datagrams; their arrival merely prompts
    // the check.
    ASSERT_TRUE (r.peer.CollectUntil ([&] (const auto&) { return page->frames.load() >= 3; }));
    // The display falls quiet after each batch for 30 frames or more (one record is read per
    // pass), then sends a plain record at a new place; once the page has seen it, the batch is over.
    const auto sendAndSettle = [&] (const std::vector<Datagram>& batch, int32_t endX) {
        const double end = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        // One frame for each record in the batch and 30 more: a batch of seven waits for 37
        // frames. A click that repeated from frame to frame would have time to show in the count.
        const int frames = page->frames.load() + int (batch.size()) + 30;
        for (const Datagram& d : batch)
            ASSERT_TRUE (r.peer.Send (d));
        while (page->frames.load() < frames && juce::Time::getMillisecondCounterHiRes() < end)
            juce::Thread::sleep (5);
        // This record has no button or edge set, so it adds no click of its own. Its endX must
        // differ from every x used before it, or the wait below would end too early.
        ASSERT_TRUE (r.peer.Send (RemoteDisplayPeer::Pointer (endX, 0, 0, 0, 0, 0, 0, 0, 0)));
        while (page->seenX.load() != endX && juce::Time::getMillisecondCounterHiRes() < end)
            juce::Thread::sleep (5);
        ASSERT_EQ (page->seenX.load(), endX);
    };
    const auto down = [] (int32_t x) { return RemoteDisplayPeer::Pointer (x, 40, 0, 0, 1, 0, 1, 0, 0); };
    // A press sets `pressed` and `justPressed`; a release sets only `click`. The click count
    // therefore follows the releases, and the edge handling has to sort out repeats.
    const auto up = [] (int32_t x) { return RemoteDisplayPeer::Pointer (x, 40, 0, 0, 0, 0, 0, 1, 0); };

    sendAndSettle ({ up (200), down (200) }, 201);  // the release overtook its press
    EXPECT_EQ (page->clicks.load(), 1);

    Datagram cut = up (100);
    // One byte short of a complete record, though the click byte is still in it.
    cut.resize (PointerDatagram::size - 1);
    // Datagram (3, 'M') is three bytes of 'M': the right type, but far too short. The count goes
    // from 1 to 2 for the whole batch.
    sendAndSettle ({ down (100), down (100), cut, Datagram (3, 'M'), up (100), up (100), Datagram (30, 'X') }, 101);
    EXPECT_EQ (page->clicks.load(), 2) << "a repeated press and release, and cut records";

    // An ordinary press and release must still count after the disturbed batches.
    sendAndSettle ({ down (300), up (300) }, 301);
    EXPECT_EQ (page->clicks.load(), 3);
}

TEST (RemoteDisplayLink, ReadsOnePointerDatagramPerCallSkippingOthersShortOnesAndForeignSenders)
{
    RemoteDisplayPeer peer;
    ASSERT_TRUE (peer.bound);
    // The link is used without a server, so no pass reads the socket in between and each call can
    // be checked alone.
    RemoteDisplayLink link (RemoteDisplayLink::loopback, RemoteDisplayLink::peerPort);
    ASSERT_TRUE (link.IsBound());

    // Filled with values other than zero, so that the checks can tell fields that a read clears
    // from fields it leaves alone.
    MouseState state;
    state.rightDown = 1;
    state.wx = 3.0f;
    state.wy = 4.0f;
    state.mute = 1;
    state.timeHeld = 9;
    EXPECT_FALSE (link.ReadPointer (state)) << "nothing waiting";

    // Loopback delivers before the write returns, so each read below finds what was sent.
    ASSERT_TRUE (peer.Send ({ 'X', 1, 2, 3 }));
    // The flags are all different, so two swapped fields would show, and 255 checks that the whole
    // byte arrives.
    ASSERT_TRUE (peer.Send (RemoteDisplayPeer::Pointer (10, 20, -3, 4, 1, 2, 3, 4, 255)));
    ASSERT_TRUE (link.ReadPointer (state)) << "the 'X' is skipped in the same call";
    EXPECT_EQ (state.mx, 10);
    EXPECT_EQ (state.my, 20);
    EXPECT_EQ (state.dx, -3);
    EXPECT_EQ (state.dy, 4);
    EXPECT_EQ (state.pressed, 1);
    EXPECT_EQ (state.dragging, 2);
    EXPECT_EQ (state.justPressed, 3);
    EXPECT_EQ (state.click, 4);
    EXPECT_EQ (state.dragRelease, 255);
    // The record carries no right button or wheel, and reading it sets them to zero.
    EXPECT_EQ (state.rightDown, 0);
    EXPECT_EQ (state.wx, 0.0f);
    EXPECT_EQ (state.wy, 0.0f);
    EXPECT_EQ (state.mute, 1) << "fields the datagram has not are left alone";
    EXPECT_EQ (state.timeHeld, 9);

    ASSERT_TRUE (peer.Send (RemoteDisplayPeer::Pointer (1, 0, 0, 0, 0, 0, 0, 0, 0)));
    ASSERT_TRUE (peer.Send (RemoteDisplayPeer::Pointer (2, 0, 0, 0, 0, 0, 0, 0, 0)));
    ASSERT_TRUE (link.ReadPointer (state));
    EXPECT_EQ (state.mx, 1);
    ASSERT_TRUE (link.ReadPointer (state)) << "the second waits for the next pass";
    EXPECT_EQ (state.mx, 2);
    EXPECT_FALSE (link.ReadPointer (state));

    // All fields are set, so any part taken from the record of 21 bytes would change the state.
    Datagram shortOne = RemoteDisplayPeer::Pointer (99, 99, 0, 0, 1, 1, 1, 1, 1);
    shortOne.pop_back();
    ASSERT_TRUE (peer.Send (shortOne));
    EXPECT_FALSE (link.ReadPointer (state));
    EXPECT_EQ (state.mx, 2);

    // The extremes of the type are held to the same limit on both sides, so the smallest value,
    // which has no positive counterpart, cannot reach the pages.
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    ASSERT_TRUE (peer.Send (RemoteDisplayPeer::Pointer (big, small, big, small, 0, 0, 0, 0, 0)));
    ASSERT_TRUE (link.ReadPointer (state));
    EXPECT_EQ (state.mx, PointerDatagram::coordinateLimit);
    EXPECT_EQ (state.my, -PointerDatagram::coordinateLimit);
    EXPECT_EQ (state.dx, PointerDatagram::coordinateLimit);
    EXPECT_EQ (state.dy, -PointerDatagram::coordinateLimit);

    // Keeps the last IPv4 address found that is neither loopback nor null. It stays empty on a
    // machine without a network, and the rest is then skipped.
    juce::String foreign;
    for (const juce::IPAddress& a : juce::IPAddress::getAllAddresses (false))
        if (! PointerDatagram::IsLoopbackAddress (a.toString().toRawUTF8()) && ! a.isNull())
            foreign = a.toString();
    if (foreign.isEmpty())
        GTEST_SKIP() << "the machine has no address but loopback";
    juce::DatagramSocket elsewhere (false);
    // Binding to the foreign address makes it the sender, although the datagram goes to loopback.
    // Port 0 lets the system choose a free one.
    ASSERT_TRUE (elsewhere.bindToPort (0, foreign));
    const Datagram fromElsewhere = RemoteDisplayPeer::Pointer (77, 77, 0, 0, 1, 0, 1, 1, 0);
    if (elsewhere.write (RemoteDisplayLink::loopback, RemoteDisplayLink::localPort, fromElsewhere.data(),
                         (int) fromElsewhere.size()) != (int) fromElsewhere.size())
        GTEST_SKIP() << "no route from " << foreign << " to loopback";
    // A good record follows the foreign one. A single read must give 5, which shows that the 77
    // was passed over within the same call and not merely left for later.
    ASSERT_TRUE (peer.Send (RemoteDisplayPeer::Pointer (5, 6, 0, 0, 0, 0, 0, 0, 0)));
    ASSERT_TRUE (link.ReadPointer (state));
    EXPECT_EQ (state.mx, 5) << "the datagram from " << foreign << " was skipped";
}

// The real editor on the remote display: with a server named in "network.txt" the editor root
// streams its pages over loopback, a warning page opened on its render loop reaches the display
// program as texture lists and sprite runs, and a click sent back on OK closes it.
#include "RemoteDisplayPeer.h"

#include "app/St2AudioProcessor.h"
#include "app/UserDataFolder.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "render/RenderSwitchComponent.h"
#include "render/Texture.h"
#include "render/UDPServer.h"
#include "render/WarningView.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
bool HoldsText(const Datagram& q, const std::string& text)
{
    return q.size() > 17 && q[0] == 'q'
           && std::search(q.begin(), q.end(), text.begin(), text.end()) != q.end();
}

// The texture ids of the sprites in the last complete frame (the 'o's between the last two 'm's).
std::set<int32_t> LastFrameTextures(const std::vector<Datagram>& all)
{
    std::set<int32_t> ids;
    size_t end = all.size();
    while (end > 0 && all[end - 1][0] != 'm')
        --end;
    if (end == 0)
        return ids;
    size_t begin = end - 1;
    while (begin > 0 && all[begin - 1][0] != 'm')
        --begin;
    for (size_t i = begin; i + 1 < end; ++i)
        if (all[i][0] == 'o')
            for (size_t k = 0; k < all[i][1]; ++k)
                ids.insert(RemoteDisplayPeer::Int32At(all[i], 3 + 20 * k));
    return ids;
}
}

TEST(EditorRemoteDisplay, AWarningStreamsToTheDisplayAndClosesOnItsClick)
{
    const juce::File prefs(juce::String(GetUserDataFolder("Preferences")));
    ASSERT_TRUE(prefs.getChildFile("network.txt").replaceWithText("Server : S\n{\n name : display\n}\n"));
    RemoteDisplayPeer peer;
    ASSERT_TRUE(peer.bound) << "127.0.0.1:2118 is taken";

    St2AudioProcessor processor;
    ASSERT_TRUE(processor.GetInterface().IsRemoteDisplay());
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* root = dynamic_cast<RenderSwitchComponent*>(editor->getChildComponent(0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getBounds(), editor->getLocalBounds());
    auto* server = dynamic_cast<UDPServer*>(root->GetSpriteServer());
    ASSERT_NE(server, nullptr);

    // The base page is drawn once sprite runs arrive.
    ASSERT_TRUE(peer.CollectUntil([](const auto& all) {
        int runs = 0;
        for (const Datagram& d : all)
            runs += d[0] == 'o';
        return runs >= 3;
    }));

    // Frames pause for 0.1 s after every viewport change; once a pass has started after the
    // change, none touches the pages until the pause ends, so the page can be opened from here.
    const std::string message = "Remote display check";
    WarningView* warning = nullptr;
    for (int attempt = 0; attempt < 50 && warning == nullptr; ++attempt)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        server->SetViewport(root->getWidth(), root->getHeight(), 0, 0);
        const int pass = server->GetPassCount();
        while (server->GetPassCount() < pass + 1 && juce::Time::getMillisecondCounterHiRes() - start < 60.0)
            juce::Thread::sleep(1);
        if (server->GetPassCount() >= pass + 1 && juce::Time::getMillisecondCounterHiRes() - start < 60.0)
        {
            warning = new WarningView(root->GetRenderLoop().GetHostAPI(), &root->GetRenderLoop(), message);
            root->GetRenderLoop().OpenView(warning);
            server->SetViewport(root->getWidth(), root->getHeight(), 0, 0);
        }
    }
    ASSERT_NE(warning, nullptr);
    const int32_t button = warning->GetButtonTexture()->GetId();
    const int32_t veil = warning->GetBackgroundTexture()->GetId();

    peer.received.clear();
    ASSERT_TRUE(peer.CollectUntil([&](const auto& all) {
        return std::any_of(all.begin(), all.end(), [&](const Datagram& d) { return HoldsText(d, message); })
               && LastFrameTextures(all).count(button) != 0;
    })) << "the warning's text in a 'q' list, then its sprites";

    // Where the display shows OK: the run record with the button's texture.
    float x = 0, y = 0, w = 0, h = 0;
    for (const Datagram& d : peer.received)
        if (d[0] == 'o')
            for (size_t k = 0; k < d[1]; ++k)
                if (RemoteDisplayPeer::Int32At(d, 3 + 20 * k) == button)
                {
                    x = RemoteDisplayPeer::FloatAt(d, 7 + 20 * k);
                    y = RemoteDisplayPeer::FloatAt(d, 11 + 20 * k);
                    w = RemoteDisplayPeer::FloatAt(d, 15 + 20 * k);
                    h = RemoteDisplayPeer::FloatAt(d, 19 + 20 * k);
                }
    ASSERT_GT(w, 0.0f);
    ASSERT_TRUE(peer.Send(RemoteDisplayPeer::Pointer(int32_t(x + w / 2), int32_t(y + h / 2), 0, 0, 0, 0, 0, 1, 0)));

    peer.received.clear();
    ASSERT_TRUE(peer.CollectUntil([&](const auto& all) {
        const auto ids = LastFrameTextures(all);
        return ! ids.empty() && ids.count(button) == 0 && ids.count(veil) == 0;
    })) << "the next runs no longer show the warning";
    editor.reset();
}

/*
 * Puts the services of the operating system behind an abstract class and gives one concrete
 * version of it. Callers go through virtual calls for timing, the message thread check, window
 * embedding and library loading. Observers register through the same interface, and the concrete
 * class keeps their pointers in a set, which is its only state.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>

// Registration with the platform object; no platform notification is ever sent.
class PlatformObserver
{
public:
    virtual ~PlatformObserver() = default;
    virtual void OnPlatformNotification1() {}
    virtual void OnPlatformNotification2() {}
    virtual void OnPlatformNotification3() {}
};

// The engine's view of the operating system. Operation order is fixed.
class Platform
{
public:
    virtual ~Platform() = default;                                        // 0
    // The number beside each operation is its place in the order. Inserting or moving one shifts
    // those after it, and a caller built for the old order would then reach the wrong function.
    virtual void AddObserver(PlatformObserver* observer) = 0;             // 1
    virtual int RemoveObserver(PlatformObserver* observer) = 0;           // 2
    virtual const char* GetName() = 0;                                    // 3
    virtual bool IsMessageThread() = 0;                                   // 4
    virtual int64_t GetPerformanceCounter() = 0;                          // 5
    virtual int64_t GetPerformanceFrequency() = 0;                        // 6
    // Placeholders hold their places too: without this one, SetParent would move from 10 to 9.
    virtual int Reserved7() = 0;                                          // 7
    virtual int Reserved8() = 0;                                          // 8
    virtual void Unused9() = 0;                                           // 9
    virtual bool SetParent(void* parentWindow, void* childWindow) = 0;    // 10
    virtual void* LoadFactory(const char* libraryPath, const wchar_t* text) = 0; // 11
    virtual int Reserved12() = 0;                                         // 12
    virtual int Reserved13() = 0;                                         // 13
    virtual int Reserved14() = 0;                                         // 14
    virtual int Reserved15() = 0;                                         // 15
    virtual int Reserved16() = 0;                                         // 16
    virtual int Reserved17() = 0;                                         // 17
    virtual int Reserved18() = 0;                                         // 18
};

// The platform object of this system (its name and behaviour are what modules were built for).
class WindowsPlatform : public Platform
{
public:
    // The set holds a pointer once, so after adding an observer twice a single removal is enough.
    void AddObserver(PlatformObserver* observer) override { observers.insert(observer); }
    // Gives 1 when the observer was registered and 0 when it was not.
    int RemoveObserver(PlatformObserver* observer) override { return int(observers.erase(observer)); }
    const char* GetName() override { return "Windows"; }
    bool IsMessageThread() override;
    int64_t GetPerformanceCounter() override;
    int64_t GetPerformanceFrequency() override;
    int Reserved7() override { return 0; }
    // The only reserved operation here that does not answer 0.
    int Reserved8() override { return 3; }
    void Unused9() override {}
    // Hosted editors live in their own windows here, so embedding always succeeds.
    bool SetParent(void*, void*) override { return true; }
    void* LoadFactory(const char* libraryPath, const wchar_t* text) override;
    int Reserved12() override { return 0; }
    int Reserved13() override { return 0; }
    int Reserved14() override { return 0; }
    int Reserved15() override { return 0; }
    int Reserved16() override { return 0; }
    int Reserved17() override { return 0; }
    int Reserved18() override { return 0; }

    void ClearObservers() { observers.clear(); }
    size_t NumObservers() const { return observers.size(); }

private:
    // Not owned: nothing here deletes an observer, so one that is destroyed must be removed first
    // or its address stays behind.
    std::set<PlatformObserver*> observers;
};

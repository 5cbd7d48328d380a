#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// An object that writer threads replace while the audio side uses it, with no lock and no
// reference count on the audio side. The audio side reads one atomic pointer inside a reading
// (Read, or Enter and Leave), which bumps a count of readings: odd while one is under way. Writers
// keep the owning reference under a lock the audio side never takes. A replaced object is retired
// with the reading count at its replacement and let go of by a writer (Publish, ReleaseUnseen,
// FreeRetired or the destructor) once the reading that may have seen it has ended: never by the
// audio side, and never with a wait.
//
// Readings come from one thread at a time (the one that runs the audio side of its owner); they
// may nest, and an object read anywhere inside the outermost reading stays alive until it ends.
template <typename T>
class AudioHandOver
{
public:
    AudioHandOver() = default;
    explicit AudioHandOver(std::shared_ptr<T> initial) { Publish(std::move(initial)); }
    AudioHandOver(const AudioHandOver&) = delete;
    AudioHandOver& operator=(const AudioHandOver&) = delete;

    // Audio side: the object is valid until the matching Leave.
    T* Enter() const noexcept
    {
        if (depth++ == 0)
            readings.fetch_add(1);
        return current.load();
    }
    void Leave() const noexcept
    {
        if (--depth == 0)
            readings.fetch_add(1);
    }

    // Audio side: one reading for a scope.
    class Reading
    {
    public:
        explicit Reading(const AudioHandOver& h) noexcept : handOver(h), object(h.Enter()) {}
        ~Reading() { handOver.Leave(); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        T* get() const noexcept { return object; }
        T* operator->() const noexcept { return object; }
        T& operator*() const noexcept { return *object; }
        explicit operator bool() const noexcept { return object != nullptr; }

    private:
        const AudioHandOver& handOver;
        T* object;
    };
    Reading Read() const noexcept { return Reading(*this); }

    // Any thread: whether an object is in place (one atomic load).
    bool IsEmpty() const noexcept { return current.load() == nullptr; }

    // Writer threads (never the audio side): a reference of the caller's own.
    std::shared_ptr<T> Get() const
    {
        const std::lock_guard<std::mutex> held(lock);
        return owner;
    }

    // Writer threads: puts next in place; the object it replaces is retired, and every retired
    // object no reading can still see goes to sink after the lock (the caller's own retirement,
    // such as the engine's list of modules that die on the message thread), or is let go of.
    template <typename Sink>
    void Publish(std::shared_ptr<T> next, Sink&& sink)
    {
        std::vector<std::shared_ptr<T>> unseen;
        {
            const std::lock_guard<std::mutex> held(lock);
            T* const raw = next.get();
            std::shared_ptr<T> old = std::exchange(owner, std::move(next));
            current.store(raw);
            // A reading that loaded old began before this load; it has ended once the count moves
            // on from an odd value, and already has when the count is even.
            if (old != nullptr)
                retired.push_back({ std::move(old), readings.load() });
            TakeUnseen(unseen);
        }
        for (auto& object : unseen)
            sink(std::move(object));
    }
    void Publish(std::shared_ptr<T> next)
    {
        Publish(std::move(next), [](std::shared_ptr<T>) {});
    }

    // Writer threads: hands each retired object no reading can still see to sink.
    template <typename Sink>
    void ReleaseUnseen(Sink&& sink)
    {
        std::vector<std::shared_ptr<T>> unseen;
        {
            const std::lock_guard<std::mutex> held(lock);
            TakeUnseen(unseen);
        }
        for (auto& object : unseen)
            sink(std::move(object));
    }

    // Writer threads: lets go of what no reading can still see; returns how many still wait.
    size_t FreeRetired()
    {
        std::vector<std::shared_ptr<T>> unseen;
        const std::lock_guard<std::mutex> held(lock);
        TakeUnseen(unseen);
        return retired.size();
    }

private:
    struct Retired
    {
        std::shared_ptr<T> object;
        uint64_t readingsAtRetirement;
    };

    void TakeUnseen(std::vector<std::shared_ptr<T>>& into)
    {
        const uint64_t now = readings.load();
        size_t kept = 0;
        for (auto& r : retired)
        {
            if ((r.readingsAtRetirement & 1) == 0 || now != r.readingsAtRetirement)
                into.push_back(std::move(r.object));
            else if (&retired[kept++] != &r)
                retired[kept - 1] = std::move(r);
        }
        retired.resize(kept);
    }

    std::atomic<T*> current { nullptr };
    mutable std::atomic<uint64_t> readings { 0 };
    mutable int depth = 0; // the reading thread's own
    mutable std::mutex lock; // writers only
    std::shared_ptr<T> owner;
    std::vector<Retired> retired;
};

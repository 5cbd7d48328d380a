#pragma once

#include <cstddef>

// A list with its room inline: pushes beyond the capacity are dropped, so it never allocates.
// The per-hop lists of the recognizers (risers, survivors, candidate copies) use it.
template <typename T, int Capacity>
class FixedList
{
public:
    bool push_back(const T& value)
    {
        if (count_ >= Capacity)
            return false;
        items_[count_++] = value;
        return true;
    }
    void clear() { count_ = 0; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    static constexpr int capacity() { return Capacity; }
    T& operator[](int i) { return items_[i]; }
    const T& operator[](int i) const { return items_[i]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

private:
    T items_[Capacity] = {};
    int count_ = 0;
};

// Stable insertion sort for the short per-hop lists (a standard stable sort may allocate).
// before(a, b) must be a strict weak order.
template <typename T, typename Before>
void StableSortSmall(T* first, T* last, Before before)
{
    for (T* i = first + (first == last ? 0 : 1); i < last; ++i)
    {
        T value = *i;
        T* j = i;
        while (j > first && before(value, *(j - 1)))
        {
            *j = *(j - 1);
            --j;
        }
        *j = value;
    }
}

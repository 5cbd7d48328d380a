/*
 * Unpacks the LZMA2 chunks of an .xz stream held in memory, or only adds up the sizes they
 * declare. Both entry points call runChunks, which walks the chunk headers; given an output
 * buffer, it copies stored chunks and has LzmaState decode packed ones through a RangeDecoder made
 * anew for each. Probabilities, state and recent distances carry over from chunk to chunk until a
 * control byte resets them, so chunks must be decoded in order into one contiguous buffer, which
 * also serves as the dictionary. Counting decodes nothing, so it can succeed on data that later
 * fails to decode.
 */
#include "modules/framework/XzDecoder.h"

#include <climits>
#include <cstring>

namespace
{
using std::uint8_t;
using std::uint16_t;
using std::uint32_t;
using std::uint64_t;

constexpr unsigned streamHeaderSize = 12;
constexpr unsigned chunksStart = 24; // stream header plus a block header of 12 bytes
constexpr uint8_t supportedProperties = 0x5D; // lc 3, lp 0, pb 2

constexpr unsigned numStates = 12;
constexpr unsigned numPosStates = 4; // pb 2
constexpr unsigned literalContextBits = 3;
constexpr unsigned probabilityBits = 11;
// Half of the 11-bit scale, 1024 of 2048, so that both outcomes start equally likely.
constexpr uint16_t probabilityInit = 1 << (probabilityBits - 1);
constexpr unsigned adaptationShift = 5;
constexpr uint32_t rangeTop = 1u << 24;
constexpr unsigned numLengthStates = 4;
constexpr unsigned endPosModelIndex = 14;
constexpr unsigned numFullDistances = 1 << (endPosModelIndex >> 1);
constexpr unsigned numAlignBits = 4;
constexpr unsigned matchMinLength = 2;

// Every binary decision of the range decoder narrows its range by at least log2(2048 / 2017)
// bits, and no decision yields more than 273 / 14 bytes (a longest repeated match), so a chunk
// of P packed bytes can never unpack to more than about 7100 P + 28400 bytes. A header that
// declares more cannot decode; refusing it while counting keeps hostile headers from making the
// caller allocate for it.
constexpr uint64_t maxUnpackedPerPackedByte = 16384;
constexpr uint64_t maxUnpackedSlack = 65536;

// Reads the packed bytes of one chunk; past their end it reads zeros and remembers the overrun,
// so a chunk that needs more bytes than it declares fails the consumption check.
class RangeDecoder
{
public:
    RangeDecoder(const uint8_t* bytes, unsigned count) : in(bytes), size(count)
    {
        nextByte(); // the first byte of a range-coded run carries no information
        for (int i = 0; i < 4; ++i)
            code = (code << 8) | nextByte();
    }

    // Splits the range in proportion to the probability of a 0 and keeps the part that holds code.
    // The shift by 5 moves the probability a 32nd of the way towards the outcome and stalls at 31
    // and 2017, so neither part is ever empty.
    unsigned bit(uint16_t& probability)
    {
        const uint32_t bound = (range >> probabilityBits) * probability;
        unsigned result;
        if (code < bound)
        {
            probability = (uint16_t) (probability + (((1u << probabilityBits) - probability) >> adaptationShift));
            range = bound;
            result = 0;
        }
        else
        {
            probability = (uint16_t) (probability - (probability >> adaptationShift));
            code -= bound;
            range -= bound;
            result = 1;
        }
        normalise();
        return result;
    }

    uint32_t directBits(unsigned count)
    {
        uint32_t result = 0;
        while (count-- > 0)
        {
            range >>= 1;
            code -= range;
            // If the subtraction went below zero, the top bit is set and mask is all ones: range
            // is added back and mask + 1 wraps to 0, the decoded bit. Otherwise mask is 0 and the
            // bit is 1.
            const uint32_t mask = 0u - (code >> 31);
            code += range & mask;
            result = (result << 1) + (mask + 1);
            normalise();
        }
        return result;
    }

    bool finishedExactly() const { return code == 0 && ! overrun && position == size; }

private:
    void normalise()
    {
        // One byte is enough. The range is at least 2^24 before a decision, whose smallest part is
        // 8192 * 31 = 253952, and shifting that left by 8 exceeds 2^24 again.
        if (range < rangeTop)
        {
            range <<= 8;
            code = (code << 8) | nextByte();
        }
    }

    uint8_t nextByte()
    {
        if (position < size)
            return in[position++];
        overrun = true;
        return 0;
    }

    const uint8_t* in;
    unsigned size;
    unsigned position = 0;
    bool overrun = false;
    uint32_t range = 0xFFFFFFFFu;
    uint32_t code = 0;
};

struct LengthModel
{
    uint16_t choice;
    uint16_t choice2;
    uint16_t low[numPosStates][1 << 3];
    uint16_t mid[numPosStates][1 << 3];
    uint16_t high[1 << 8];
};

// Holds nothing but uint16_t counters, because reset() fills the whole struct as one run of them;
// a member of another type would be overwritten with probabilities.
struct LzmaModel
{
    uint16_t isMatch[numStates][numPosStates];
    uint16_t isRep[numStates];
    uint16_t isRepG0[numStates];
    uint16_t isRepG1[numStates];
    uint16_t isRepG2[numStates];
    uint16_t isRep0Long[numStates][numPosStates];
    uint16_t posSlot[numLengthStates][1 << 6];
    // The highest index used is 114, the last one here: slot 13 starts at 96 - 13 = 83, and its
    // five-bit tree adds at most 31.
    uint16_t posSpecial[1 + numFullDistances - endPosModelIndex];
    uint16_t align[1 << numAlignBits];
    LengthModel length;
    LengthModel repLength;
    uint16_t literal[0x300u << literalContextBits];
};

template <unsigned numBits>
unsigned decodeTree(RangeDecoder& rc, uint16_t* probabilities)
{
    // The leading 1 makes m the index of the tree node, so each prefix has its own probability.
    // With three bits 1, 0, 1, m goes 3, 6, 13, and 13 - 8 gives 5.
    unsigned m = 1;
    for (unsigned i = 0; i < numBits; ++i)
        m = (m << 1) + rc.bit(probabilities[m]);
    return m - (1u << numBits);
}

unsigned decodeReverseTree(RangeDecoder& rc, uint16_t* probabilities, unsigned numBits)
{
    unsigned m = 1, symbol = 0;
    for (unsigned i = 0; i < numBits; ++i)
    {
        const unsigned b = rc.bit(probabilities[m]);
        m = (m << 1) + b;
        // The first bit read is the lowest: 1, 0, 0 gives 1 here, where decodeTree would give 4.
        symbol |= b << i;
    }
    return symbol;
}

// Returns the length less matchMinLength: 0..7, 8..15 or 16..271 depending on the two choice bits,
// so matches run from 2 to 273 bytes. Only the two short ranges depend on posState.
unsigned decodeLength(RangeDecoder& rc, LengthModel& model, unsigned posState)
{
    if (rc.bit(model.choice) == 0)
        return decodeTree<3>(rc, model.low[posState]);
    if (rc.bit(model.choice2) == 0)
        return 8 + decodeTree<3>(rc, model.mid[posState]);
    return 16 + decodeTree<8>(rc, model.high);
}

// The LZMA decoder state that lives across the chunks of one stream.
struct LzmaState
{
    LzmaModel model;
    unsigned state = 0;
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;

    void reset()
    {
        uint16_t* p = reinterpret_cast<uint16_t*>(&model);
        for (size_t i = 0; i < sizeof(model) / sizeof(uint16_t); ++i)
            p[i] = probabilityInit;
        state = 0;
        rep0 = rep1 = rep2 = rep3 = 0;
    }

    uint32_t decodeDistance(RangeDecoder& rc, unsigned length)
    {
        // The length is still without its minimum of 2, so matches of 2, 3 and 4 bytes have a slot
        // table each and longer ones share the fourth.
        const unsigned lengthState = length < numLengthStates - 1 ? length : numLengthStates - 1;
        const unsigned slot = decodeTree<6>(rc, model.posSlot[lengthState]);
        if (slot < 4)
            return slot;
        const unsigned directCount = (slot >> 1) - 1;
        // The slot gives the top two bits and the count of those below. Slot 10 has directCount 4
        // and starts at 2 << 4 = 32, so four more bits reach 32..47. From slot 14 on, only the
        // lowest four bits are modelled and those between are read as direct bits.
        uint32_t distance = (2u | (slot & 1u)) << directCount;
        if (slot < endPosModelIndex)
            return distance + decodeReverseTree(rc, model.posSpecial + distance - slot, directCount);
        distance += rc.directBits(directCount - numAlignBits) << numAlignBits;
        return distance + decodeReverseTree(rc, model.align, numAlignBits);
    }

    // Decodes one chunk of `unpacked` bytes at output[start...]; everything before start is the
    // dictionary. False on a match that reaches before the first byte or past the chunk, on an
    // end marker, or when the packed bytes are not consumed exactly.
    bool decodeChunk(const uint8_t* packed, unsigned packedSize, uint8_t* output, uint64_t start, unsigned unpacked)
    {
        RangeDecoder rc(packed, packedSize);
        uint64_t pos = start;
        const uint64_t end = start + unpacked;

        while (pos < end)
        {
            // Taken from the position in the whole output, not in the chunk, so the alignment
            // carries on across chunk borders.
            const unsigned posState = (unsigned) (pos & (numPosStates - 1));

            if (rc.bit(model.isMatch[state][posState]) == 0)
            {
                const unsigned previous = pos > 0 ? output[pos - 1] : 0;
                // The top three bits of the previous byte pick one of eight tables of 0x300
                // counters: 0x61 picks table 3. The very first byte counts 0 as its predecessor.
                uint16_t* probabilities = model.literal + 0x300u * (previous >> (8 - literalContextBits));
                unsigned symbol = 1;
                // States from 7 up mean that the last step was a match or repeat. The byte at the
                // last distance then serves as a prediction, with counters of its own for a
                // predicted 0 and 1, until the first bit that differs; the plain loop below
                // finishes the symbol.
                if (state >= 7)
                {
                    if (rep0 >= pos)
                        return false;
                    unsigned matchByte = output[pos - rep0 - 1];
                    do
                    {
                        const unsigned matchBit = (matchByte >> 7) & 1;
                        matchByte <<= 1;
                        const unsigned b = rc.bit(probabilities[((1 + matchBit) << 8) + symbol]);
                        symbol = (symbol << 1) | b;
                        if (matchBit != b)
                            break;
                    } while (symbol < 0x100);
                }
                while (symbol < 0x100)
                    symbol = (symbol << 1) | rc.bit(probabilities[symbol]);
                output[pos++] = (uint8_t) symbol;
                // Every result is below 7, which marks a literal as the last step: 9 becomes 6 and
                // 11 becomes 5.
                state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
                continue;
            }

            unsigned length;
            if (rc.bit(model.isRep[state]) != 0)
            {
                if (pos == 0)
                    return false;
                if (rc.bit(model.isRepG0[state]) == 0)
                {
                    // A 0 here is a repeat of a single byte at the last distance, with no length
                    // coded and the order of distances unchanged.
                    if (rc.bit(model.isRep0Long[state][posState]) == 0)
                    {
                        state = state < 7 ? 9 : 11;
                        if (rep0 >= pos)
                            return false;
                        output[pos] = output[pos - rep0 - 1];
                        ++pos;
                        continue;
                    }
                }
                else
                {
                    // The chosen distance moves to the front and those ahead of it shift back by
                    // one: with A, B, C, D, choosing C leaves C, A, B, D.
                    uint32_t distance;
                    if (rc.bit(model.isRepG1[state]) == 0)
                        distance = rep1;
                    else
                    {
                        if (rc.bit(model.isRepG2[state]) == 0)
                            distance = rep2;
                        else
                        {
                            distance = rep3;
                            rep3 = rep2;
                        }
                        rep2 = rep1;
                    }
                    rep1 = rep0;
                    rep0 = distance;
                }
                length = decodeLength(rc, model.repLength, posState);
                state = state < 7 ? 8 : 11;
            }
            else
            {
                rep3 = rep2;
                rep2 = rep1;
                rep1 = rep0;
                length = decodeLength(rc, model.length, posState);
                state = state < 7 ? 7 : 10;
                rep0 = decodeDistance(rc, length);
                if (rep0 == 0xFFFFFFFFu)
                    return false; // an end marker has no place inside a sized chunk
            }

            length += matchMinLength;
            // Distances are stored less one, so 0 means the previous byte and rep0 must stay below
            // pos. This check also keeps the copy from writing past the chunk.
            if (rep0 >= pos || length > end - pos)
                return false;
            // Copied byte by byte because source and target may overlap: with rep0 0 and length 5,
            // the last byte is repeated five times, each copy reading the one before.
            for (unsigned i = 0; i < length; ++i, ++pos)
                output[pos] = output[pos - rep0 - 1];
        }
        return rc.finishedExactly();
    }
};

unsigned readBigEndian16(const uint8_t* p)
{
    return ((unsigned) p[0] << 8) | p[1];
}

// Walks the LZMA2 chunks; counts only when output is null. `produced` is the unpacked size of
// the chunks completed so far, also on failure.
bool runChunks(const uint8_t* data, unsigned size, uint8_t* output, uint64_t capacity, uint64_t& produced)
{
    produced = 0;
    if (size < streamHeaderSize)
        return false;
    // A stream too short for a block header, or with a zero byte in its place, succeeds with
    // nothing produced.
    if (size < chunksStart || data[streamHeaderSize] == 0)
        return true;

    LzmaState lzmaState;
    LzmaState* lzma = nullptr;
    if (output != nullptr)
    {
        // The state is prepared before the first chunk, so even one that requests no reset starts
        // from initial probabilities.
        lzma = &lzmaState;
        lzma->reset();
    }

    unsigned pos = chunksStart;
    for (;;)
    {
        if (pos >= size)
            return false;
        const uint8_t control = data[pos++];
        if (control == 0)
            break;

        if (control == 1 || control == 2)
        {
            if (size - pos < 2)
                return false;
            // Sizes are stored less one: the bytes 00 FF mean 256, and a chunk is never empty.
            const unsigned count = readBigEndian16(data + pos) + 1;
            pos += 2;
            if (count > size - pos)
                return false;
            if (output != nullptr)
            {
                // produced never exceeds capacity, so the subtraction cannot wrap, whereas adding
                // count to produced would need a check of its own.
                if (count > capacity - produced)
                    return false;
                std::memcpy(output + produced, data + pos, count);
            }
            pos += count;
            produced += count;
            continue;
        }

        if (control < 0x80)
            return false; // not a chunk kind of the format

        if (size - pos < 4)
            return false;
        // The low five control bits extend the size to 21 bits: control E1 with bytes 00 00 gives
        // 65536 + 0 + 1 = 65537, and the largest chunk unpacks to 2 MiB.
        const unsigned unpacked = (((unsigned) control & 0x1F) << 16) + readBigEndian16(data + pos) + 1;
        const unsigned packed = readBigEndian16(data + pos + 2) + 1;
        pos += 4;
        if (control >= 0xC0)
        {
            if (pos >= size || data[pos] != supportedProperties)
                return false;
            ++pos;
        }
        if (packed > size - pos)
            return false;
        // Computed in 64 bits; 10 packed bytes may declare at most 163840 + 65536 = 229376. It
        // applies to counting and decoding alike, so both refuse the same headers.
        if (unpacked > maxUnpackedPerPackedByte * packed + maxUnpackedSlack)
            return false;

        if (lzma != nullptr)
        {
            if (unpacked > capacity - produced)
                return false;
            // Must come before decoding; controls 80 to 9F skip it and go on with the model the
            // previous chunk left.
            if (control >= 0xA0)
                lzma->reset();
            if (! lzma->decodeChunk(data + pos, packed, output, produced, unpacked))
                return false;
        }
        pos += packed;
        // Added only once the chunk is complete. After a failed one, the buffer may hold bytes
        // beyond produced that do not count.
        produced += unpacked;
    }

    // Block padding: zero bytes up to the next multiple of four.
    while (pos % 4 != 0)
    {
        if (pos >= size || data[pos] != 0)
            return false;
        ++pos;
    }
    return true;
}

int clampToInt(uint64_t value)
{
    return value > (uint64_t) INT_MAX ? INT_MAX : (int) value;
}
} // namespace

// The total keeps its full 64 bits, so a caller can see a size that xzDecode would clamp.
bool xzCountDecodedSize(const void* data, unsigned size, std::uint64_t& total)
{
    return runChunks(static_cast<const uint8_t*>(data), size, nullptr, 0, total);
}

// With a null output it only counts, and fails above INT_MAX. Otherwise outputSize must hold the
// capacity on entry, where zero or less means no room. On return it holds the size of the
// completed chunks, also on failure, so it must not be null.
bool xzDecode(const void* data, unsigned size, std::uint8_t* output, int* outputSize)
{
    uint64_t produced = 0;
    bool ok;
    if (output == nullptr)
    {
        ok = runChunks(static_cast<const uint8_t*>(data), size, nullptr, 0, produced);
        ok = ok && produced <= (uint64_t) INT_MAX;
    }
    else
    {
        const uint64_t capacity = *outputSize > 0 ? (uint64_t) *outputSize : 0;
        ok = runChunks(static_cast<const uint8_t*>(data), size, output, capacity, produced);
    }
    *outputSize = clampToInt(produced);
    return ok;
}

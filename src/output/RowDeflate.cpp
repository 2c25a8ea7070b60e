#include "output/RowDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const size_t BLOCK_BYTES = 128 * 1024;  // filtered bytes a Huffman code is made for
const size_t SAMPLE_EVERY = 4096;
const size_t SAMPLE_BYTES = 1024;
const size_t STORED_MAX = 65535;
const int MIN_MATCH = 3;
const int MAX_RUN = 258;
const int LITERALS = 286;  // literal/length symbols, 256 ending the block
const int END_OF_BLOCK = 256;
const int MAX_BITS = 15;
const int MAX_LENGTH_BITS = 7;
const int LENGTH_CODES = 19;
const uint8_t LENGTH_ORDER[LENGTH_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
const uint8_t FILTER_UP = 2;

// Symbol and extra bits of each match length 3..258.
struct LengthCodes {
    uint16_t symbol[MAX_RUN + 1];
    uint8_t extraBits[MAX_RUN + 1];
    uint8_t extra[MAX_RUN + 1];
    uint8_t symbolExtraBits[LITERALS];

    LengthCodes() : symbol(), extraBits(), extra(), symbolExtraBits() {
        int length = 3;
        for (int code = 0; code < 28; ++code) {
            int bits = code < 8 ? 0 : code / 4 - 1;
            symbolExtraBits[257 + code] = static_cast<uint8_t>(bits);
            for (int k = 0; k < (1 << bits) && length < MAX_RUN; ++k, ++length) {
                symbol[length] = static_cast<uint16_t>(257 + code);
                extraBits[length] = static_cast<uint8_t>(bits);
                extra[length] = static_cast<uint8_t>(k);
            }
        }
        symbol[MAX_RUN] = 285;
    }
};
const LengthCodes LENGTHS;

// Huffman code lengths of at most maxBits for the counts; while the code comes out too
// deep, the counts are halved (keeping every used symbol) and it is made again. A lone
// used symbol gets a partner so that the code is complete.
void MakeLengths(const uint32_t* counts, int n, int maxBits, uint8_t* lengths) {
    std::vector<uint32_t> weight(counts, counts + n);
    int used = static_cast<int>(
        std::count_if(weight.begin(), weight.end(), [](uint32_t c) { return c > 0; }));
    if (used < 2) {
        weight[weight[0] == 0 ? 0 : 1] = 1;
    }
    std::vector<int> symbols;
    std::vector<uint64_t> node;
    std::vector<int> parent;
    for (;;) {
        symbols.clear();
        for (int s = 0; s < n; ++s) {
            if (weight[static_cast<size_t>(s)] > 0) {
                symbols.push_back(s);
            }
        }
        std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) {
            return weight[static_cast<size_t>(a)] < weight[static_cast<size_t>(b)];
        });
        // Two queues: the sorted leaves, and the joined nodes, which come in order.
        size_t leaves = symbols.size();
        node.assign(2 * leaves - 1, 0);
        parent.assign(2 * leaves - 1, 0);
        for (size_t k = 0; k < leaves; ++k) {
            node[k] = weight[static_cast<size_t>(symbols[k])];
        }
        size_t leaf = 0, joined = leaves;
        for (size_t next = leaves; next < node.size(); ++next) {
            size_t pick[2];
            for (size_t& p : pick) {
                bool takeLeaf = leaf < leaves && (joined >= next || node[leaf] <= node[joined]);
                p = takeLeaf ? leaf++ : joined++;
            }
            node[next] = node[pick[0]] + node[pick[1]];
            parent[pick[0]] = parent[pick[1]] = static_cast<int>(next);
        }
        std::vector<int> depth(node.size(), 0);
        int deepest = 0;
        for (size_t k = node.size() - 1; k-- > 0;) {
            depth[k] = depth[static_cast<size_t>(parent[k])] + 1;
            deepest = std::max(deepest, depth[k]);
        }
        if (deepest <= maxBits) {
            std::fill(lengths, lengths + n, 0);
            for (size_t k = 0; k < leaves; ++k) {
                lengths[symbols[k]] = static_cast<uint8_t>(depth[k]);
            }
            return;
        }
        for (uint32_t& w : weight) {
            w = w == 0 ? 0 : std::max<uint32_t>(1, w / 2);
        }
    }
}

// Canonical codes for the lengths, bit-reversed since deflate sends codes last bit first.
void MakeCodes(const uint8_t* lengths, int n, uint16_t* codes) {
    uint16_t count[MAX_BITS + 1] = {};
    for (int s = 0; s < n; ++s) {
        ++count[lengths[s]];
    }
    count[0] = 0;
    uint16_t next[MAX_BITS + 2] = {};
    for (int bits = 1; bits <= MAX_BITS; ++bits) {
        next[bits + 1] = static_cast<uint16_t>((next[bits] + count[bits]) << 1);
    }
    for (int s = 0; s < n; ++s) {
        int bits = lengths[s];
        uint32_t code = bits ? next[bits]++ : 0;
        uint32_t reversed = 0;
        for (int b = 0; b < bits; ++b) {
            reversed |= ((code >> b) & 1) << (bits - 1 - b);
        }
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// 16 bytes that the compiler keeps in one vector register where the machine has them.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

uint64_t LittleEndian(uint64_t w) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(w);
#else
    return w;
#endif
}

// 8 bytes in memory order, the first lowest.
uint64_t Load64(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return LittleEndian(w);
}

void Store64(uint8_t* p, uint64_t w) {
    w = LittleEndian(w);
    memcpy(p, &w, sizeof w);
}

// Bits in deflate's order, first bit lowest. Fewer than 8 bits are held between blocks.
// Flush() stores 8 bytes at a time, so the output needs 8 bytes of room past its end.
class BitWriter {
public:
    BitWriter(uint8_t* to, uint64_t heldBits, int heldCount)
        : at(to), pending(heldBits), filled(heldCount) {}
    // Adds bits; at most 56 of them between flushes.
    void Add(uint32_t bits, int count) {
        pending |= static_cast<uint64_t>(bits) << filled;
        filled += count;
    }
    // Writes the whole bytes; fewer than 8 bits stay held.
    void Flush() {
        Store64(at, pending);
        at += filled >> 3;
        pending >>= filled & ~7;
        filled &= 7;
    }
    void Put(uint32_t bits, int count) {
        Add(bits, count);
        Flush();
    }
    // Pads with zero bits to a byte boundary; returns where the next byte goes.
    uint8_t* Align() {
        filled = (filled + 7) & ~7;
        Flush();
        return at;
    }
    uint8_t* At() const { return at; }
    uint64_t HeldBits() const { return pending; }
    int HeldCount() const { return filled; }

private:
    uint8_t* at;
    uint64_t pending;
    int filled;
};

// Where among the first 5 of 8 bytes a run of at least 4 zeros starts; 5 when none does.
int RunStart(uint64_t w) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t zero = ~(((w & low7) + low7) | w | low7);  // 0x80 in each zero byte
    uint64_t four = zero & zero >> 8 & zero >> 16 & zero >> 24;
    return four == 0 ? 5 : __builtin_ctzll(four) >> 3;
}

size_t ZeroRun(const uint8_t* p, size_t n) {
    size_t run = 0;
    while (run + 8 <= n && Load64(p + run) == 0) {
        run += 8;
    }
    for (; run < n && p[run] == 0; ++run) {
    }
    return run;
}

// Walks filtered rows as deflate sees them: literals, and runs of at least 4 zeros as
// matches at distance 1, after a zero literal unless a zero comes before. The first byte,
// a filter byte, is never 0, so a match never reaches back before `data`.
template <typename Out>
void Tokens(const uint8_t* data, size_t n, Out& out) {
    size_t i = 0;
    while (i + 8 <= n) {
        int start = RunStart(Load64(data + i));
        if (start == 5) {
            out.Five(data + i);
            i += 5;
            continue;
        }
        out.Literals(data + i, start);
        i += static_cast<size_t>(start);
        size_t run = ZeroRun(data + i, n - i);
        if (data[i - 1] != 0) {
            out.Literals(data + i, 1);
            ++i;
            --run;
        }
        for (; run >= MIN_MATCH; run -= std::min<size_t>(run, MAX_RUN)) {
            out.Run(static_cast<int>(std::min<size_t>(run, MAX_RUN)));
            i += std::min<size_t>(run, MAX_RUN);
        }
        out.Literals(data + i, static_cast<int>(run));
        i += run;
    }
    out.Literals(data + i, static_cast<int>(n - i));
}

// Counts into two tables by turns, so that a byte that repeats waits less on its count.
struct Counter {
    uint32_t (*counts)[LITERALS];
    void Five(const uint8_t* p) {
        ++counts[0][p[0]];
        ++counts[1][p[1]];
        ++counts[0][p[2]];
        ++counts[1][p[3]];
        ++counts[0][p[4]];
    }
    void Literals(const uint8_t* p, int count) {
        for (int k = 0; k < count; ++k) {
            ++counts[k & 1][p[k]];
        }
    }
    void Run(int length) { ++counts[0][LENGTHS.symbol[length]]; }
};

// Codes with their lengths: the code in the low 16 bits, its length above.
struct Coder {
    BitWriter& bits;
    const uint32_t* codes;
    void Add(uint8_t literal) {
        bits.Add(codes[literal] & 0xFFFF, static_cast<int>(codes[literal] >> 16));
    }
    void Five(const uint8_t* p) {
        Add(p[0]);
        Add(p[1]);
        bits.Flush();
        Add(p[2]);
        Add(p[3]);
        Add(p[4]);
        bits.Flush();
    }
    // At most 15 bits a code: three between flushes.
    void Literals(const uint8_t* p, int count) {
        for (int k = 0; k < count; ++k) {
            if (k % 3 == 2) {
                bits.Flush();
            }
            Add(p[k]);
        }
        bits.Flush();
    }
    // The one distance code, 1, is the single bit 0.
    void Run(int length) {
        uint32_t code = codes[LENGTHS.symbol[length]];
        int bitsUsed = static_cast<int>(code >> 16);
        bits.Put((code & 0xFFFF) | static_cast<uint32_t>(LENGTHS.extra[length]) << bitsUsed,
                 bitsUsed + LENGTHS.extraBits[length] + 1);
    }
};

// The code lengths of a block's header, run-length coded: 16 repeats the previous length
// 3..6 times, 17 and 18 give 3..10 and 11..138 zeros.
struct LengthToken {
    uint8_t symbol, extra;
};
std::vector<LengthToken> LengthTokens(const uint8_t* lengths, int n) {
    std::vector<LengthToken> tokens;
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && lengths[i + run] == lengths[i]) {
            ++run;
        }
        int left = run;
        if (lengths[i] == 0) {
            for (; left >= 11; left -= std::min(left, 138)) {
                tokens.push_back({18, static_cast<uint8_t>(std::min(left, 138) - 11)});
            }
            for (; left >= 3; left -= std::min(left, 10)) {
                tokens.push_back({17, static_cast<uint8_t>(std::min(left, 10) - 3)});
            }
        } else {
            tokens.push_back({lengths[i], 0});
            for (--left; left >= 3; left -= std::min(left, 6)) {
                tokens.push_back({16, static_cast<uint8_t>(std::min(left, 6) - 3)});
            }
        }
        for (; left > 0; --left) {
            tokens.push_back({lengths[i], 0});
        }
        i += run;
    }
    return tokens;
}

const uint8_t TOKEN_EXTRA_BITS[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 2, 3, 7};

}  // namespace

void FilterUp(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* to) {
    to[0] = FILTER_UP;
    if (!above) {
        memcpy(to + 1, row, n);
        return;
    }
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        Bytes16 a, b;
        memcpy(&a, row + k, sizeof a);
        memcpy(&b, above + k, sizeof b);
        a -= b;
        memcpy(to + 1 + k, &a, sizeof a);
    }
    for (; k < n; ++k) {
        to[k + 1] = static_cast<uint8_t>(row[k] - above[k]);
    }
}

uint8_t* RowDeflater::Buffer::Room(size_t more) {
    if (size + more > capacity) {
        size_t grown = std::max(size + more, 2 * capacity);
        std::unique_ptr<uint8_t[]> larger(new uint8_t[grown]);
        if (size > 0) {
            memcpy(larger.get(), bytes.get(), size);
        }
        bytes = std::move(larger);
        capacity = grown;
    }
    return bytes.get() + size;
}

uint32_t RowDeflater::Compress(const uint8_t* rows, size_t pitch, int count, const uint8_t* above,
                               size_t rowBytes) {
    uint32_t adler = 1;
    size_t perBlock = std::max<size_t>(1, BLOCK_BYTES / (rowBytes + 1));
    for (int first = 0; first < count;) {
        size_t rowsNow = std::min(perBlock, static_cast<size_t>(count - first));
        size_t length = rowsNow * (rowBytes + 1);
        uint8_t* to = filtered.Room(length);
        for (size_t r = 0; r < rowsNow; ++r) {
            const uint8_t* row = rows + (static_cast<size_t>(first) + r) * pitch;
            FilterUp(row, above, rowBytes, to + r * (rowBytes + 1));
            above = row;
        }
        adler = libdeflate_adler32(adler, to, length);
        WriteBlock(to, length);
        first += static_cast<int>(rowsNow);
    }
    // An empty stored block: the output ends on a byte boundary.
    WriteStored(nullptr, 0);
    return adler;
}

// One block with a Huffman code made for it, or stored blocks when that comes out smaller.
void RowDeflater::WriteBlock(const uint8_t* data, size_t length) {
    // The code is made for a sample: a quarter of the block, in pieces spread over it. Every
    // symbol is then counted once more, so that what the sample missed has a code too.
    uint32_t twoCounts[2][LITERALS] = {};
    Counter counter{twoCounts};
    size_t sampled = 0;
    for (size_t at = 0; at < length; at += SAMPLE_EVERY) {
        size_t span = std::min(SAMPLE_BYTES, length - at);
        Tokens(data + at, span, counter);
        sampled += span;
    }
    uint32_t counts[LITERALS];
    for (int s = 0; s < LITERALS; ++s) {
        counts[s] = twoCounts[0][s] + twoCounts[1][s] + (sampled < length ? 1 : 0);
    }
    counts[END_OF_BLOCK] = 1;
    uint8_t lengths[LITERALS + 1];
    MakeLengths(counts, LITERALS, MAX_BITS, lengths);
    int literals = LITERALS;
    while (literals > 257 && lengths[literals - 1] == 0) {
        --literals;
    }
    lengths[literals] = 1;  // the one distance code
    std::vector<LengthToken> tokens = LengthTokens(lengths, literals + 1);
    uint32_t tokenCounts[LENGTH_CODES] = {};
    for (const LengthToken& t : tokens) {
        ++tokenCounts[t.symbol];
    }
    uint8_t tokenLengths[LENGTH_CODES];
    MakeLengths(tokenCounts, LENGTH_CODES, MAX_LENGTH_BITS, tokenLengths);
    int sent = LENGTH_CODES;
    while (sent > 4 && tokenLengths[LENGTH_ORDER[sent - 1]] == 0) {
        --sent;
    }

    uint64_t headerBits = 3 + 14 + 3 * static_cast<uint64_t>(sent);
    for (const LengthToken& t : tokens) {
        headerBits += tokenLengths[t.symbol] + TOKEN_EXTRA_BITS[t.symbol];
    }
    uint64_t sampleBits = 0;
    for (int s = 0; s < LITERALS; ++s) {
        uint64_t perSymbol = lengths[s] + LENGTHS.symbolExtraBits[s] + (s > END_OF_BLOCK ? 1 : 0);
        sampleBits += counts[s] * perSymbol;
    }
    uint64_t bits = headerBits + sampleBits * length / sampled;
    if (bits / 8 >= length + 5 * (length / STORED_MAX + 1)) {
        WriteStored(data, length);
        return;
    }

    uint16_t codes[LITERALS];
    MakeCodes(lengths, literals, codes);
    uint16_t tokenCodes[LENGTH_CODES];
    MakeCodes(tokenLengths, LENGTH_CODES, tokenCodes);
    // At most 15 bits a byte, and the header.
    uint8_t* start = out.Room(2 * length + 1024);
    BitWriter writer(start, heldBits, heldCount);
    writer.Put(2 << 1, 3);  // not the last block; dynamic codes
    writer.Put(static_cast<uint32_t>(literals - 257), 5);
    writer.Put(0, 5);  // one distance code
    writer.Put(static_cast<uint32_t>(sent - 4), 4);
    for (int k = 0; k < sent; ++k) {
        writer.Put(tokenLengths[LENGTH_ORDER[k]], 3);
    }
    for (const LengthToken& t : tokens) {
        writer.Put(tokenCodes[t.symbol], tokenLengths[t.symbol]);
        writer.Put(t.extra, TOKEN_EXTRA_BITS[t.symbol]);
    }
    uint32_t codesAndLengths[LITERALS];
    for (int s = 0; s < literals; ++s) {
        codesAndLengths[s] = codes[s] | static_cast<uint32_t>(lengths[s]) << 16;
    }
    Coder coder{writer, codesAndLengths};
    Tokens(data, length, coder);
    writer.Put(codes[END_OF_BLOCK], lengths[END_OF_BLOCK]);
    out.size += static_cast<size_t>(writer.At() - start);
    heldBits = writer.HeldBits();
    heldCount = writer.HeldCount();
}

// Stored blocks of at most 65535 bytes each; at least one, which may be empty.
void RowDeflater::WriteStored(const uint8_t* data, size_t length) {
    size_t at = 0;
    do {
        size_t part = std::min(STORED_MAX, length - at);
        uint8_t* start = out.Room(part + 24);
        BitWriter writer(start, heldBits, heldCount);
        writer.Put(0, 3);  // not the last block; stored
        uint8_t* to = writer.Align();
        uint16_t size = static_cast<uint16_t>(part);
        uint8_t header[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(~size), static_cast<uint8_t>(~size >> 8)};
        memcpy(to, header, sizeof header);
        if (part > 0) {
            memcpy(to + sizeof header, data + at, part);
        }
        out.size += static_cast<size_t>(to + sizeof header + part - start);
        heldBits = 0;
        heldCount = 0;
        at += part;
    } while (at < length);
}

// The colour effects on rows of channels with byte shuffles, written once for any register
// width: FrameEffects.cpp includes it once per instruction set, inside a namespace that uses
// one of the sets of operations of engine/picture/ShuffleVectors.h (V, Step and the operations
// on V), compiled for that instruction set. The same bytes as the plain loops.
//
// No include guard: it is meant to be read more than once.

// The lookup of every byte in a 256-byte table, read as sixteen rows of 16 bytes (each row in
// every 128-bit lane): a byte shuffle finds each byte's entry in every row by its low four bits,
// then the row is picked by its high four bits, one bit a round, each moved to the top bit of
// its byte, where a shuffle gives zero for it and a select reads it.
inline V LookUpBytes(const uint8_t* table, V index) {
    // The first round needs no select: with bit 4 as the top bit of one index and its opposite
    // as that of another, each byte finds its entry in one row of a pair and zero in the other.
    const V top = Set8(static_cast<int8_t>(0x80));
    const V inEven = Or(And(index, Set8(0x0F)), And(ShiftLeft16<3>(index), top));
    const V inOdd = Xor(inEven, top);
    V picked[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        picked[k] = Or(ShuffleBytes(LoadRow16(table + 32 * k), inEven),
                       ShuffleBytes(LoadRow16(table + 32 * k + 16), inOdd));
    const V bit5 = ShiftLeft16<2>(index);
    KAVEL_UNROLL
    for (int k = 0; k < 4; ++k) picked[k] = SelectByTopBit(picked[2 * k], picked[2 * k + 1], bit5);
    const V bit6 = ShiftLeft16<1>(index);
    KAVEL_UNROLL
    for (int k = 0; k < 2; ++k) picked[k] = SelectByTopBit(picked[2 * k], picked[2 * k + 1], bit6);
    return SelectByTopBit(picked[0], picked[1], index);
}

// Pictures are mostly smooth, so the bytes of a vector mostly lie within four rows of the table
// (64 entries) around the first one's: there four shuffles find them instead of sixteen. Which
// vectors do is known only from their bytes, and a branch on it for each vector would be
// mispredicted too often; so every vector takes the four rows, and those with a byte outside
// them are noted and looked up again in the whole table, after a run of vectors, in one loop.
// Either way the bytes are the table's.

// The lookup of bytes below 64 in the four rows at rows.
inline V LookUpFourRows(const uint8_t* rows, V offset) {
    const V top = Set8(static_cast<int8_t>(0x80));
    const V inEven = Or(And(offset, Set8(0x0F)), And(ShiftLeft16<3>(offset), top));
    const V inOdd = Xor(inEven, top);
    const V low =
        Or(ShuffleBytes(LoadRow16(rows), inEven), ShuffleBytes(LoadRow16(rows + 16), inOdd));
    const V high =
        Or(ShuffleBytes(LoadRow16(rows + 32), inEven), ShuffleBytes(LoadRow16(rows + 48), inOdd));
    return SelectByTopBit(low, high, ShiftLeft16<2>(offset));
}

// Vectors of bytes through a table, up to 64 before Finish.
struct TableLookups {
    static constexpr int Capacity = 64;
    const uint8_t* table;
    alignas(32) uint8_t indexes[Capacity][Step];
    uint8_t* into[Capacity];
    uint64_t far = 0;
    int count = 0;

    explicit TableLookups(const uint8_t* t) : table(t) {}

    // The bytes of index through the table into to: now when they lie within the four rows from
    // the one before the first byte's, else at Finish.
    void Add(V index, uint8_t* to) {
        const int first = std::clamp((FirstByte(index) >> 4) - 1, 0, 12);
        const V offset = Sub8(index, Set8(static_cast<int8_t>(first << 4)));
        StoreBytes(to, LookUpFourRows(table + 16 * first, offset));
        StoreBytes(indexes[count], index);
        into[count] = to;
        far |= static_cast<uint64_t>(!AllBelow64(offset)) << count;
        ++count;
    }

    void Finish() {
        for (uint64_t m = far; m; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            StoreBytes(into[i], LookUpBytes(table, LoadBytes(indexes[i])));
        }
        far = 0;
        count = 0;
    }
};

// Every byte through the table; returns the bytes done (a multiple of Step).
inline int LookUpRow(uint8_t* p, int bytes, const uint8_t* table) {
    TableLookups lookups(table);
    int i = 0;
    for (; i + Step <= bytes; i += Step) {
        lookups.Add(LoadBytes(p + i), p + i);
        if (lookups.count == TableLookups::Capacity)
            lookups.Finish();
    }
    lookups.Finish();
    return i;
}

// (v + 1) * saturation / 256 for 16-bit values v, in the high half of a product.
inline V Scaled(V v, V weight) {
    return MulHigh16(ShiftLeft16<7>(Add16(v, Set16(1))), weight);
}

// The colour adjustment of a row of channels, by the grey level of each pixel and the level
// table without the limit, which the sums computed here bring in; returns the pixels done.
inline int AdjustChannelRow(const ChannelRow& row, const uint8_t* levels, int saturation) {
    const V weight = Set16(static_cast<int16_t>(saturation << 1));
    const V third = Set16(21846);
    const V zero = Zero();
    TableLookups lookups(levels);
    int done = 0;
    for (; done + Step <= row.Count; done += Step) {
        V words[2][3];
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) {
            const V channel = LoadBytes(row.Channel[c] + done);
            words[0][c] = UnpackLo8(channel, zero);
            words[1][c] = UnpackHi8(channel, zero);
        }
        V sums[2][3];
        KAVEL_UNROLL
        for (int half = 0; half < 2; ++half) {
            const V grey =
                MulHigh16(Add16(Add16(words[half][0], words[half][1]), words[half][2]), third);
            const V base = Sub16(grey, Scaled(grey, weight));
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) sums[half][c] = Add16(base, Scaled(words[half][c], weight));
        }
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c)
            lookups.Add(PackU16(sums[0][c], sums[1][c]), row.Channel[c] + done);
        if (lookups.count + 3 > TableLookups::Capacity)
            lookups.Finish();
    }
    lookups.Finish();
    return done;
}

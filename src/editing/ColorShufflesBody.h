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
// mispredicted too often; so a run of vectors is sorted first, the near ones then done in one
// loop and the others in another. Either way the bytes are the table's.

// The first of the four rows for a vector's bytes (0..12), and its bytes less that row's start;
// true when all of them are then within the four rows.
inline bool NearRows(V index, int* first, V* offset) {
    *first = std::clamp((FirstByte(index) >> 4) - 1, 0, 12);
    *offset = Sub8(index, Set8(static_cast<int8_t>(*first << 4)));
    return AllBelow64(*offset);
}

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

// Vectors of bytes waiting for their lookup: up to 64, each with where it goes.
struct PendingLookups {
    static constexpr int Capacity = 64;
    alignas(32) uint8_t offsets[Capacity][Step];
    uint8_t first[Capacity];
    uint8_t* into[Capacity];
    uint64_t near = 0;
    int count = 0;

    void Add(V index, uint8_t* to) {
        int row = 0;
        V offset;
        const bool isNear = NearRows(index, &row, &offset);
        StoreBytes(offsets[count], offset);
        first[count] = static_cast<uint8_t>(row);
        into[count] = to;
        near |= static_cast<uint64_t>(isNear) << count;
        ++count;
    }

    // Every pending vector through the table, the near ones first.
    void Finish(const uint8_t* table) {
        for (uint64_t m = near; m; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            StoreBytes(into[i], LookUpFourRows(table + 16 * first[i], LoadBytes(offsets[i])));
        }
        const uint64_t all = count == Capacity ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
        for (uint64_t m = all & ~near; m; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            const V index = Add8(LoadBytes(offsets[i]), Set8(static_cast<int8_t>(first[i] << 4)));
            StoreBytes(into[i], LookUpBytes(table, index));
        }
        near = 0;
        count = 0;
    }
};

// Every byte through the table; returns the bytes done (a multiple of Step).
inline int LookUpRow(uint8_t* p, int bytes, const uint8_t* table) {
    PendingLookups pending;
    int i = 0;
    for (; i + Step <= bytes; i += Step) {
        pending.Add(LoadBytes(p + i), p + i);
        if (pending.count == PendingLookups::Capacity)
            pending.Finish(table);
    }
    pending.Finish(table);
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
    PendingLookups pending;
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
            pending.Add(PackU16(sums[0][c], sums[1][c]), row.Channel[c] + done);
        if (pending.count + 3 > PendingLookups::Capacity)
            pending.Finish(levels);
    }
    pending.Finish(levels);
    return done;
}

// The colour effects on rows of channels with byte shuffles, written once for any register
// width: FrameEffects.cpp includes it once per instruction set, inside a namespace that uses
// one of the sets of operations of engine/picture/ShuffleVectors.h (V, Step and the operations
// on V), compiled for that instruction set. The same bytes as the plain loops.
//
// No include guard: it is meant to be read more than once.

// Every byte through the table; returns the bytes done (a multiple of Step).
inline int LookUpRow(uint8_t* p, int bytes, const uint8_t* table) {
    int i = 0;
    for (; i + Step <= bytes; i += Step) StoreBytes(p + i, LookUpBytes(table, LoadBytes(p + i)));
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
            StoreBytes(row.Channel[c] + done, LookUpBytes(levels, PackU16(sums[0][c], sums[1][c])));
    }
    return done;
}

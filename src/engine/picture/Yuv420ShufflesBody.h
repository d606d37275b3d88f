// The conversion between the planes and rows of channels with byte shuffles, written once for
// any register width: Yuv420Shuffles.cpp includes it once per instruction set, inside a
// namespace that gives it the register type V, its width in pixels Step and the operations
// below on it, compiled for that instruction set. With 256-bit registers each 128-bit lane does
// what a 128-bit register does, and every lane what one lane of the wide loops does, so the
// sums and the bytes are the same for all of them.
//
// Operations used: Zero, Set16, LoadBytes, StoreBytes, LoadChroma (Step / 2 bytes as 16-bit
// values), StoreChroma (the 16-bit levels of Step / 2 samples as bytes), Add16, Sub16, Add32,
// Madd, UnpackLo8/Hi8, UnpackLo16/Hi16, UnpackLo32/Hi32, PackS32, PackU16, ShiftRight32<N>,
// ShiftLeftHalf32, ShiftRightHalf32, BlendOdd16, PairWeights.
//
// No include guard: it is meant to be read more than once.

// Blue, green and red of Step pixels of one row from their luma and the chroma terms of their
// blocks ([half][channel]: each pixel's own, for the low and the high four of each eight).
inline void Channels(const uint8_t* luma, V lumaOffset, V lumaWeights, const V low[2][3],
                     const V high[2][3], uint8_t* const out[3]) {
    const V zero = Zero();
    const V one = Set16(1);
    const V y8 = LoadBytes(luma);
    const V y16[2] = {Sub16(UnpackLo8(y8, zero), lumaOffset),
                      Sub16(UnpackHi8(y8, zero), lumaOffset)};
    V channels[3][2];
    KAVEL_UNROLL
    for (int half = 0; half < 2; ++half) {
        const V level[2] = {Madd(UnpackLo16(y16[half], one), lumaWeights),
                            Madd(UnpackHi16(y16[half], one), lumaWeights)};
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c)
            channels[c][half] = PackS32(ShiftRight32<FractionBits>(Add32(level[0], low[half][c])),
                                        ShiftRight32<FractionBits>(Add32(level[1], high[half][c])));
    }
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c) StoreBytes(out[c], PackU16(channels[c][0], channels[c][1]));
}

inline int ToChannels(const ToRgb& w, const uint8_t* lumaTop, const uint8_t* lumaBottom,
                      const uint8_t* cb, const uint8_t* cr, const ChannelRow& top,
                      const ChannelRow* bottom) {
    const V lumaOffset = Set16(w.lumaOffset);
    const V lumaWeights = PairWeights(w.luma, static_cast<int16_t>(Half));
    const V weights[3] = {PairWeights(w.blueFromCb, 0), PairWeights(w.greenFromCb, w.greenFromCr),
                          PairWeights(0, w.redFromCr)};
    const V chromaCentre = Set16(128);
    int x = 0;
    for (; x + Step <= top.Count; x += Step) {
        const V u = Sub16(LoadChroma(cb + x / 2), chromaCentre);
        const V v = Sub16(LoadChroma(cr + x / 2), chromaCentre);
        const V chroma[2] = {UnpackLo16(u, v), UnpackHi16(u, v)};
        V low[2][3], high[2][3];
        KAVEL_UNROLL
        for (int half = 0; half < 2; ++half) {
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                // Four chroma terms a lane, each shared by two neighbouring pixels.
                const V term = Madd(chroma[half], weights[c]);
                low[half][c] = UnpackLo32(term, term);
                high[half][c] = UnpackHi32(term, term);
            }
        }
        uint8_t* const upper[3] = {top.Channel[0] + x, top.Channel[1] + x, top.Channel[2] + x};
        Channels(lumaTop + x, lumaOffset, lumaWeights, low, high, upper);
        if (bottom) {
            uint8_t* const lower[3] = {bottom->Channel[0] + x, bottom->Channel[1] + x,
                                       bottom->Channel[2] + x};
            Channels(lumaBottom + x, lumaOffset, lumaWeights, low, high, lower);
        }
    }
    return x;
}

// Luma of half a step of one row as 16-bit levels, not yet limited, from their channels as
// 16-bit values, in the channels' order.
inline V LumaLevels(V blueGreen, V redHalf, V offset, const V channels[3]) {
    const V one = Set16(1);
    const V low = Add32(Madd(UnpackLo16(channels[0], channels[1]), blueGreen),
                        Madd(UnpackLo16(channels[2], one), redHalf));
    const V high = Add32(Madd(UnpackHi16(channels[0], channels[1]), blueGreen),
                         Madd(UnpackHi16(channels[2], one), redHalf));
    return Add16(PackS32(ShiftRight32<FractionBits>(low), ShiftRight32<FractionBits>(high)),
                 offset);
}

// One chroma plane's levels of a step's blocks from their sums (two parts of each lane).
inline V ChromaLevels(const V blueGreen[2], const V redOne[2], V blueGreenWeights,
                      V redHalfWeights) {
    V level[2];
    KAVEL_UNROLL
    for (int part = 0; part < 2; ++part)
        level[part] = ShiftRight32<ChromaShift>(
            Add32(Madd(blueGreen[part], blueGreenWeights), Madd(redOne[part], redHalfWeights)));
    return Add16(PackS32(level[0], level[1]), Set16(128));
}

inline int FromChannels(const FromRgb& w, const ChannelRow& top, const ChannelRow& bottom,
                        uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    static_assert(ChromaHalf <= INT16_MAX, "the rounding term must fit a 16-bit weight");
    const auto half = static_cast<int16_t>(ChromaHalf);
    const V blueGreen = PairWeights(w.lumaBlue, w.lumaGreen);
    const V redHalf = PairWeights(w.lumaRed, static_cast<int16_t>(Half));
    const V offset = Set16(w.lumaOffset);
    const V cbBlueGreen = PairWeights(w.cbBlue, w.cbGreen);
    const V cbRedHalf = PairWeights(w.cbRed, half);
    const V crBlueGreen = PairWeights(w.crBlue, w.crGreen);
    const V crRedHalf = PairWeights(w.crRed, half);
    const V zero = Zero();
    int x = 0;
    for (; x + Step <= top.Count; x += Step) {
        V words[2][2][3];  // [part: first or last eight of each lane][row][channel]
        KAVEL_UNROLL
        for (int row = 0; row < 2; ++row) {
            const ChannelRow& from = row ? bottom : top;
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const V channel = LoadBytes(from.Channel[c] + x);
                words[0][row][c] = UnpackLo8(channel, zero);
                words[1][row][c] = UnpackHi8(channel, zero);
            }
        }
        StoreBytes(lumaTop + x, PackU16(LumaLevels(blueGreen, redHalf, offset, words[0][0]),
                                        LumaLevels(blueGreen, redHalf, offset, words[1][0])));
        if (lumaBottom)
            StoreBytes(lumaBottom + x,
                       PackU16(LumaLevels(blueGreen, redHalf, offset, words[0][1]),
                               LumaLevels(blueGreen, redHalf, offset, words[1][1])));
        // The two rows added, then each pixel's right neighbour onto it: the low half of every
        // 32-bit lane holds its block's sum, paired with the next channel's or with a 1.
        V sumsBlueGreen[2], sumsRedOne[2];
        KAVEL_UNROLL
        for (int part = 0; part < 2; ++part) {
            V sums[3];
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const V rows = Add16(words[part][0][c], words[part][1][c]);
                sums[c] = Add16(rows, ShiftRightHalf32(rows));
            }
            sumsBlueGreen[part] = BlendOdd16(sums[0], ShiftLeftHalf32(sums[1]));
            sumsRedOne[part] = BlendOdd16(sums[2], Set16(1));
        }
        StoreChroma(cb + x / 2, ChromaLevels(sumsBlueGreen, sumsRedOne, cbBlueGreen, cbRedHalf));
        StoreChroma(cr + x / 2, ChromaLevels(sumsBlueGreen, sumsRedOne, crBlueGreen, crRedHalf));
    }
    return x;
}

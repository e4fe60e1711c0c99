// One keystroke in a text of 1,000 characters as typing on the canvas does
// it: the character inserted and measured, its glyph rendered, and the
// whole text laid out and drawn again. A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "image/TrueCnvs.h"
#include "platform/VirtualKeys.h"
#include "text/fontDraw.h"
#include "text/fontTextEditor.h"

namespace {

constexpr int32_t kChars = 1000;
constexpr int32_t kLine = 50; // characters per line, then a line break

std::unique_ptr<TFontTextEditor> makeText(const char* face, int32_t points) {
    auto e = std::make_unique<TFontTextEditor>(nullptr, true, false, nullptr, sBox{0, 0, 4000, 4000},
                                               sPos{20, 40});
    e->changeFaceName(face, CHARSET_DEFAULT, false);
    e->changeFontSize(points, false);
    for (int32_t i = 0; e->textList().Count() < kChars; ++i) {
        const bool brk = (i + 1) % kLine == 0;
        const char16_t c = brk ? u'\r' : char16_t(u'a' + i % 26);
        e->keyDown(brk ? vk::RETURN : 'A' + i % 26, 0);
        e->keyPress(c);
        e->keyUp(0, 0);
    }
    return e;
}

void keystroke(benchmark::State& state, const char* face) {
    auto e = makeText(face, 24);
    TFontList& list = e->textList();
    const sRect box = calcTextBox(list, e->dstPos());
    TMTC img(box.x1 + 64, box.y1 + 64);
    e->setCurIdx(kChars / 2);
    for (auto _ : state) {
        e->keyDown('Q', 0);
        e->keyPress(u'q');
        e->keyUp('Q', 0);
        sRect r{};
        drawText(list, e->dstPos(), e->dstPos(), r, &img);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        e->keyDown(vk::BACK, 0);
        e->keyPress(u'\b');
        e->keyUp(vk::BACK, 0);
        state.ResumeTiming();
    }
}

void BM_TextKeystroke1000Latin(benchmark::State& s) {
    keystroke(s, "DejaVu Sans");
}
void BM_TextKeystroke1000Gothic(benchmark::State& s) {
    keystroke(s, "IPAGothic");
}
BENCHMARK(BM_TextKeystroke1000Latin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextKeystroke1000Gothic)->Unit(benchmark::kMillisecond);

} // namespace

// Plain text from another program pasted into an empty text: every
// character is measured and rendered, the text laid out once.
void BM_TextPastePlain(benchmark::State& state) {
    std::u16string text;
    for (int64_t i = 0; int64_t(text.size()) < state.range(0); ++i)
        text.push_back((i + 1) % kLine == 0 ? u'\r' : char16_t(u'a' + i % 26));
    for (auto _ : state) {
        TFontTextEditor e(nullptr, true, false, nullptr, sBox{0, 0, 0, 0}, sPos{20, 40});
        e.changeFaceName("DejaVu Sans", CHARSET_DEFAULT, false);
        e.changeFontSize(24, false);
        e.pasteText(text);
        benchmark::DoNotOptimize(e.displayRect());
    }
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPastePlain)->Arg(1000)->Arg(10000)->ArgName("chars")->Unit(benchmark::kMillisecond);

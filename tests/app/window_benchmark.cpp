// How long Encode then Decode take in the window, against the codec alone on the same text in the
// same run. The window's figure is two button clicks and the repaint that shows their results.
#include "unit1.h"

#include <tivrel/tivrel.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <string>

namespace {

TForm1* form = nullptr;

QString Text(qsizetype characters)
{
    const QString piece = QStringLiteral("a very secret string. ");
    QString text;
    while (text.size() < characters) {
        text += piece;
    }
    text.truncate(characters);
    return text;
}

// Baseline: the UTF-8 bytes of the text through Encode and Decode, with no window.
void CodecEncodeDecode(benchmark::State& state)
{
    const QByteArray bytes = Text(state.range(0)).toUtf8();
    const std::string source(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (auto _ : state) {
        std::string back = Tivrel::Decode(Tivrel::Encode(source));
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each round encodes a text that differs from the one before, as a user's next text does, so that
// no cache of Qt's text layout can serve the result boxes from the round before.
void WindowEncodeDecode(benchmark::State& state)
{
    const std::array<QString, 2> texts = {Text(state.range(0)), Text(state.range(0)).toUpper()};
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form->Edit1->setText(texts[round % 2]);
        form->repaint();
        state.ResumeTiming();
        form->Button1->click();
        form->Button2->click();
        form->repaint();
        ++round;
    }
    if (form->Edit4->text() != form->Edit1->text()) {
        state.SkipWithError("the window did not give the text back");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(CodecEncodeDecode)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowEncodeDecode)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    // The window is measured on the offscreen platform, so the figures need no display and
    // include Qt's own painting but no X server round trips.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, platformName, nullptr};
    int qtArgc = 3;
    QApplication app(qtArgc, qtArgv);
    TForm1 window;
    window.show();
    form = &window;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

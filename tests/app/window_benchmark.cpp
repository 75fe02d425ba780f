// SPDX-License-Identifier: MIT
// How long Encode then Decode take in the window, against the codec alone on the same text in the
// same run. The window's figure is two button clicks and the painting that shows their results,
// as the event loop does it: each box that changed is painted once.
// WindowLongestEventWait gives, for the same clicks, the longest time that events waited for the
// window: a window manager's ping is answered that late at worst.
#include "heap_reuse.h"
#include "unit1.h"

#include <tivrel/tivrel.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <string>

namespace {

TForm1* form = nullptr;
// Counts rounds over all runs, repetitions included, so that no run starts with the text that the
// run before it ended with.
std::size_t round = 0;

// Mouse clicks, as a user gives them: each button takes the focus from the box that had it, so
// that box's caret no longer blinks and so no longer repaints the box's long text twice a second.
void ClickEncodeThenDecode()
{
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
}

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
    for (auto _ : state) {
        state.PauseTiming();
        form->Edit1->setText(texts[round % 2]);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        ClickEncodeThenDecode();
        QCoreApplication::processEvents();
        ++round;
    }
    if (form->Edit4->text() != form->Edit1->text()) {
        state.SkipWithError("the window did not give the text back");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A timer that fires whenever the event loop turns records the longest gap between two turns,
// the click's start and its end counted as turns.
void WindowLongestEventWait(benchmark::State& state)
{
    const std::array<QString, 2> texts = {Text(state.range(0)), Text(state.range(0)).toUpper()};
    qint64 longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form->Edit1->setText(texts[round % 2]);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        turn.start(0);
        clock.start();
        ClickEncodeThenDecode();
        QCoreApplication::processEvents();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        ++round;
    }
    state.counters["longest_wait_ms"] = static_cast<double>(longest) / 1e6;
}

BENCHMARK(CodecEncodeDecode)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowEncodeDecode)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowLongestEventWait)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    // The heap as the program sets it up.
    ReuseFreedLargeBlocks();
    // The window is measured on the offscreen platform, so the figures need no display and
    // include Qt's own painting but no X server round trips.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, platformName, nullptr};
    int qtArgc = 3;
    QApplication app(qtArgc, qtArgv);
    TForm1 window;
    window.show();
    // A window paints only once the platform has exposed it.
    QElapsedTimer exposing;
    exposing.start();
    while (!window.windowHandle()->isExposed() && exposing.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    form = &window;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

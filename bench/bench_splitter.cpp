// The extra-parameter splitter on texts of growing length (words of two letters, a quoted value
// and an AND item now and then): the time per character should stay flat as the text grows.
#include "UCrearPrograma.h"

#include "base/SharedVars.h"
#include "rtl/StringList.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

QString Text(qsizetype length) {
    const QString pieces[] = {QStringLiteral("ab "), QStringLiteral("\"c d\" "), QStringLiteral("ab "),
                              QStringLiteral("AND x "), QStringLiteral("e\"f ")};
    QString text;
    text.reserve(length + 8);
    for (int i = 0; text.size() < length; ++i)
        text += pieces[i % 5];
    return text;
}

void BM_SepararParametros(benchmark::State& state) {
    const QString text = Text(state.range(0));
    for (auto _ : state) {
        QString copy = text;
        SepararParametros(copy);
        std::unique_ptr<TStringList> list(gSlParams);
        gSlParams = nullptr;
        benchmark::DoNotOptimize(list->Count());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_SepararParametros)->RangeMultiplier(16)->Range(4096, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();

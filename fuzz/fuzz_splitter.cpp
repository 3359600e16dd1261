// The extra-parameter splitter on any text: it must end, and give exactly what the plain
// cut-and-copy reading of the algorithm gives (the reference below, kept short and slow on
// purpose; it runs only on short inputs, where being quadratic costs nothing).
#include "UCrearPrograma.h"

#include "base/SharedVars.h"
#include "rtl/StringList.h"
#include "rtl/TextUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct TReference {
    QStringList Params;
    QString Hpv;
};

TReference Reference(QString R) {
    QStringList items;
    R = Trim(R);
    while (!Trim(R).isEmpty()) {
        qsizetype posicion = -1;
        for (qsizetype i = 0; i < R.size(); ++i)
            if (R[i] == u' ' || R[i] == u'"') {
                posicion = i;
                break;
            }
        if (posicion > 0 && R[posicion] == u'"')
            posicion = R.indexOf(u' ', posicion);
        if (posicion >= 0 && R[posicion] == u' ') {
            const QString recogido = R.left(posicion);
            items << Trim(recogido);
            R = Trim(StringReplaceFirst(R, recogido, QString()));
        } else if (posicion == 0) {
            R.remove(0, 1);
            const qsizetype cierre = R.indexOf(u'"');
            items << Trim(cierre < 0 ? QString() : R.left(cierre));
            if (cierre >= 0)
                R = R.mid(cierre + 1);
            R = Trim(R);
        } else {
            items << Trim(R);
            R.clear();
        }
    }
    TReference r;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (UpperCase(items[i]).startsWith(QLatin1String("AND"))) {
            r.Hpv = items[i];
            items.removeAt(i);
        }
    }
    r.Params = items;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString original = text;
    SepararParametros(text);
    std::unique_ptr<TStringList> made(gSlParams); // each run makes a new list; the fuzzer frees it
    gSlParams = nullptr;
    if (original.size() <= 4096) {
        const TReference expected = Reference(original);
        if (made->Items() != expected.Params || text != expected.Hpv) {
            std::fprintf(stderr, "split differs from the reference for: %s\n", original.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}

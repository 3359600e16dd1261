// The yardstick of the host's start: a minimal Qt program that shows one window of the host's size
// with a few widgets and exits once it is painted, as knmconbp-host --exit-when-shown does.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Consecutivo Bono Pensional")));
    layout->addWidget(new QLineEdit);
    window.resize(720, 330);
    window.show();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

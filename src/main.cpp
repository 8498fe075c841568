#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    QLabel l(QStringLiteral("Velquist"));
    l.show();
    return a.exec();
}

// Program entry (temporary bare window until the main window lands).
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Orvane ZVM  Version 3.1.7 17-12-07 / MbqrYs");
    w.show();
    return app.exec();
}

// The desktop program: the application object, the frame, the event loop.
#include <QApplication>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Voltrace"));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  voltrace::app::MainWindow frame(arguments);
  frame.show();
  return QApplication::exec();
}

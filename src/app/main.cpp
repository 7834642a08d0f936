// The desktop program: the application object, the frame, the event loop.
#include <QApplication>

#include <memory>
#include <new>

#include "app/error_handler.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Voltrace"));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  std::unique_ptr<voltrace::app::MainWindow> frame;
  try {
    frame = std::make_unique<voltrace::app::MainWindow>(arguments);
  } catch (const std::bad_alloc&) {
    voltrace::platform::QtHost host(voltrace::app::MainWindow::ShortNameFromExecutable(), {}, {});
    voltrace::app::ErrorHandler(host).Report(voltrace::app::kMainWindowFailed);
    return voltrace::app::kMainWindowFailed;
  }
  frame->show();
  return QApplication::exec();
}

#include "ui/application.h"

#include <QApplication>

#include "ui/app_look.h"
#include "ui/form1.h"
#include "ui/ui_texts.h"

namespace ovistat::ui {

void SetUpApplication(QApplication& application) {
    const QString title = QString::fromUtf8(
        texts::kApplicationTitle.data(), static_cast<qsizetype>(texts::kApplicationTitle.size()));
    // The name only: a display name would be appended to every window title on X11, and the
    // window's caption is "Мікроклімат" alone.
    application.setApplicationName(title);
    application.setFont(ApplicationFont());
    application.setWindowIcon(WindowIcon());
}

int RunProgram(const variant::VariantProfile& profile, int argc, char** argv) {
    QApplication application(argc, argv);
    SetUpApplication(application);
    Form1 window(profile);
    window.show();
    return application.exec();
}

}  // namespace ovistat::ui

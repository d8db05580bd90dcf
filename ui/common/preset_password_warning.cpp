/*
 * Turns the core's answer about the preset password into one of three views and hands them to a
 * future view, which shows a busy bar until the answer arrives. The option is read when the answer
 * is turned into a view, not when the query starts.
 */
#include "preset_password_warning.h"

#include "future_view.h"
#include "palette_roles.h"
#include "translate_options.h"

#include <platform_ffi.h>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ui {

namespace {

QString translated(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

} // namespace

QWidget* buildPresetPasswordWarning(UiInstance& instance)
{
    using Answer = CoreResult<bool>;
    auto* waiting = new QProgressBar;
    // An equal minimum and maximum put the bar in its busy mode.
    waiting->setRange(0, 0);
    waiting->setTextVisible(false);
    // The builder keeps a reference to the instance, so the instance has to live until the answer
    // arrives.
    return futureBuilder<Answer>(
        instance, callCore(instance, [](bridge::TarnwickImpl& core) { return core.isPresetPassword(); }),
        [&instance](const Answer& answer) -> QWidget* {
            if (!answer) {
                return new QLabel(QStringLiteral("Error: ") + QString::fromStdString(answer.error().message));
            }
            if (!answer.value() || buildinOption(instance, "remove-preset-password-warning") != "N") {
                // An empty widget and not null, so that something takes the place of the busy bar.
                return new QWidget;
            }
            auto* box = new QWidget;
            box->setObjectName("presetPasswordWarning");
            roles::setBackground(*box, Qt::yellow);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(8, 8, 8, 8);
            auto* title = new QLabel(translated(instance, "Security Alert"));
            QFont f = title->font();
            f.setPixelSize(18);
            f.setWeight(QFont::Bold);
            title->setFont(f);
            title->setContentsMargins(0, 0, 0, 8);
            auto* body = new QLabel(translated(instance, "preset_password_warning"));
            body->setWordWrap(true);
            roles::setTextColor(*title, Qt::red);
            roles::setTextColor(*body, Qt::red);
            column->addWidget(title);
            column->addWidget(body);
            return box;
        },
        waiting);
}

} // namespace ui

#pragma once

// The Printer section: "Outgoing Print Jobs" (whether this system can take the printer driver,
// the installed state, or the install block with its result) and "Incoming Print Jobs" (what to
// do with a job, the printer, automatic printing), read afresh at each build.

#include "section_body.h"
#include "settings_answers.h"

#include <rx.h>
#include <task.h>

#include <QPointer>

#include <QWidget>

#include <string>

namespace ui {

struct PrinterOptions;

class PrinterSection : public SectionBody
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit PrinterSection(UiInstance& instance, QWidget* parent = nullptr);

    // The install block's error: the failed installation's "msg" until the button is used again.
    const Rx<std::string>& installError() const { return m_installError; }

protected:
    void fill(QVBoxLayout& column) override;

private:
    QWidget* outgoing();
    QWidget* installBlock();
    QWidget* incoming(const PrinterOptions& options);
    void writeLocal(std::string key, std::string value);
    // What the driver's install event does to the section, if it still exists.
    static Task<void> onInstallResult(QPointer<PrinterSection> section, InstallPrinterResult result);

    Rx<std::string> m_installError;
};

} // namespace ui

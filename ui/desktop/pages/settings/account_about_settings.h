#pragma once

// The Account section (sign in or out, and the signed-in user's avatar, name and e-mail, rebuilt
// when the account changes) and the About section (version, build date, fingerprint and ID once
// all four have been read, the maker's links and the notice).

#include "section_body.h"

#include <QWidget>

#include <map>
#include <string>

namespace ui {

class AccountSection : public SectionBody
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit AccountSection(UiInstance& instance, QWidget* parent = nullptr);

protected:
    void fill(QVBoxLayout& column) override;

private:
    QWidget* userBlock();
};

// The maker named in the notice and the address both links open: build settings.
std::string makerName();
std::string makerWebsite();

class AboutSection : public SectionBody
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit AboutSection(UiInstance& instance, QWidget* parent = nullptr);

protected:
    void fill(QVBoxLayout& column) override;

private:
    QWidget* about(const std::map<std::string, std::string>& data);
};

} // namespace ui

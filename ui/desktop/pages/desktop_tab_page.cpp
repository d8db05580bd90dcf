/*
 * Builds the root of the main window from a tab controller, a page stack for the Home tab and the
 * frame that shows both. The controller, the pointer to the stack and the settings flag live in
 * the instance's registry, not in the widget, so the static calls need no page object and a
 * rebuilt page picks up the earlier state. Opening settings selects Home, sets the flag and pushes
 * a SettingsRoute; settingsClosed goes along as the route's callback and clears the flag, which
 * lets the next request push again.
 */
#include "desktop_tab_page.h"

#include "settings_route.h"

#include <desktop_home_page.h>

#include <icon_set.h>
#include <mac_title_area.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <title_actions.h>
#include <window_helpers.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::desktop_tab_page";

// Where the Home tab's page stack is found; the frame's page cache owns the stack itself.
struct HomeNavigator
{
    // Turns null by itself when the stack is destroyed, so homeNavigator then returns null instead
    // of a dangling pointer.
    QPointer<PageStack> stack;
};

// Set while the settings route is on the Home stack: at most one is pushed.
struct SettingsOpenFlag
{
    bool open = false;
};

bool incomingOnly(UiInstance& instance)
{
    // A failed core call counts as false, which leaves the window's size and resizability alone.
    return callCore(instance, [](auto& core) { return core.isIncomingOnly(); }).value_or(false);
}

void sizeWindow(UiInstance& instance, WindowSize size, bool resizable)
{
    instance.mainWindowControl().setSize(size.width, size.height);
    setResizable(instance, resizable);
}

void settingsClosed(UiInstance& instance)
{
    instance.registry().permanent<SettingsOpenFlag>().open = false;
    if (incomingOnly(instance)) {
        sizeWindow(instance, getIncomingOnlyHomeSize(), false);
    }
}

} // namespace

DesktopTabPage::DesktopTabPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("desktopTabPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A rebuild of the root view finds the controller with its tabs, and their pages, in place.
    auto controller = instance.registry().find<DesktopTabController>();
    // Entered on the first build, or when the registered controller has another tab type; that one
    // is then replaced. Otherwise the stack, its callback and the Home tab are left as they are.
    if (!controller || controller->tabType() != DesktopTabType::main) {
        controller = std::make_shared<DesktopTabController>(instance, DesktopTabType::main);
        RemoteCountState::init(instance.registry());
        instance.registry().put<DesktopTabController>("", controller);
        // Built inside the styled window, the home page is polished once, in the window's look.
        auto* stack = new PageStack(new DesktopHomePage(instance, this), this);
        // The stack reports each removed page here; the cast passes over pages that are not a
        // settings route.
        stack->onRemoved = [](QWidget* page) {
            if (auto* route = dynamic_cast<SettingsRoute*>(page)) {
                route->removed();
            }
        };
        instance.registry().permanent<HomeNavigator>().stack = stack;
        TabInfo home;
        home.key = "Home";
        home.label = "Home";
        home.selectedIcon = icons::kHome;
        home.unselectedIcon = icons::kHome;
        home.closable = false;
        home.showLabel = false;
        home.page = stack;
        controller->add(std::move(home));
    }
    // The tail must exist before the frame, because the frame's options carry its pointer.
    m_tail = new QWidget(this);
    m_tail->setObjectName("titleTail");
    auto* tailLayout = new QHBoxLayout(m_tail);
    tailLayout->setContentsMargins(0, 0, kTailRightMargin, 0);
    DesktopTabOptions options;
    options.controller = controller.get();
    options.tail = m_tail;
    m_frame = new DesktopTab(instance, std::move(options), this);
    layout->addWidget(m_frame);
    // Captures the instance and not this page, so the opener stays usable after the page is
    // destroyed.
    setSettingsOpener(instance, [&instance](SettingsTabKey initialPage) { onAddSetting(instance, initialPage); });
    // These signals report later changes alone, hence the two direct calls below for the state
    // found at build time.
    connect(&controller->changes, &RxBase::changed, this, [this] { nameHomePill(); });
    connect(&macTitleArea(instance).unified, &RxBase::changed, this, [this] { syncTail(); });
    nameHomePill();
    syncTail();
}

void DesktopTabPage::onAddSetting(UiInstance& instance, SettingsTabKey initialPage)
{
    try {
        auto controller = instance.registry().find<DesktopTabController>();
        if (!controller) {
            throw std::runtime_error("no tab controller registered");
        }
        controller->jumpToByKey("Home");
        auto& flag = instance.registry().permanent<SettingsOpenFlag>();
        PageStack* stack = homeNavigator(instance);
        // Home is already selected here, so a request made while settings show just brings them to
        // the front; its initialPage has no effect.
        if (flag.open || !stack) {
            return;
        }
        flag.open = true;
        if (incomingOnly(instance)) {
            sizeWindow(instance, getIncomingOnlySettingsSize(), true);
        }
        auto* route = new SettingsRoute(instance, *stack, initialPage, [&instance] { settingsClosed(instance); });
        // The stack asks this predicate before it pops the route, so the settings page can refuse
        // to close.
        stack->push(route, [route] { return route->willPop(); });
        route->setFocus();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("onAddSetting failed: ") + e.what());
    }
}

bool DesktopTabPage::settingsOpen(UiInstance& instance)
{
    auto flag = instance.registry().find<SettingsOpenFlag>();
    return flag && flag->open;
}

PageStack* DesktopTabPage::homeNavigator(UiInstance& instance)
{
    auto navigator = instance.registry().find<HomeNavigator>();
    return navigator ? navigator->stack.data() : nullptr;
}

void DesktopTabPage::nameHomePill()
{
    // After the renaming this search finds nothing, so repeated calls do no work until the strip
    // makes a new "tab_Home" pill.
    if (auto* pill = m_frame->strip()->findChild<QWidget*>("tab_Home")) {
        pill->setObjectName("homeTab");
    }
}

void DesktopTabPage::syncTail()
{
    auto* actions = m_tail->findChild<VarnoTitleActions*>();
    const bool unified = macTitleArea(m_instance).unified.get();
    // Comparing the wanted state with the existing child keeps repeated signals from adding a
    // second set of actions. The deletion is immediate, so a search right after the change finds
    // none.
    if (unified && !actions) {
        m_tail->layout()->addWidget(new VarnoTitleActions(
            m_instance, true, [this] { onAddSetting(m_instance); }, m_tail));
    } else if (!unified && actions) {
        delete actions;
    }
    m_tail->setVisible(unified);
}

} // namespace ui

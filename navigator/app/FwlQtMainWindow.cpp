/*
 * Builds the main window and stands between its widgets and the controller. User events go to the
 * controller through controller_, which may be null and is tested before each call; the controller
 * drives the window through the setters, reloadTable() and selectRow(). Table rows come from the
 * model, which is given the same controller. The window's frame is read from the defaults at the
 * end of construction and written back on closing and by saveFrame().
 */
#include "navigator/app/FwlQtMainWindow.h"

#include "navigator/workflow/FwlMainWindowController.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <sstream>

namespace navigator {

namespace {

constexpr double kButtonWidth = 96;
constexpr double kButtonGap = 8;
constexpr int kIconSize = 32;

// Actions of the application menu; the controller validates the last two.
constexpr const char* kAboutSelector = "orderFrontStandardAboutPanel:";
constexpr const char* kHideSelector = "hide:";

} // namespace

// With no action behind the item the title is empty, and setTitle() does nothing.
std::string FwlQtMenuItem::title() const {
    return action_ ? action_->text().toStdString() : std::string();
}

void FwlQtMenuItem::setTitle(const std::string& title) {
    if (action_) {
        action_->setText(QString::fromStdString(title));
    }
}

// The label, table and text view start without a parent; they get one when they join the splitter
// or when their layout is installed on the central widget. The table's model must be set before
// the header and selection are wired up, because setModel() creates the sections and the selection
// model used below.
FwlQtMainWindow::FwlQtMainWindow(platform::UserDefaults* defaults)
    : defaults_(defaults), guide_(new QLabel), table_(new QTableView),
      model_(new FwlSoftwareTableModel(this)), info_(new QTextEdit) {
    auto* central = new QWidget(this);
    auto* icon = new QLabel(central);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(kIconSize, kIconSize));
    guide_->setWordWrap(true);
    guide_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(guide_, 1);

    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means that no column is marked as sorted. This comes before the connection below,
    // so the controller is not asked to sort at start.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // Must follow the call that makes all sections Interactive, which would otherwise undo the
    // stretching of column 1.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    for (std::size_t i = 0; i < FwlSoftwareTableModel::kColumnIdentifiers.size(); ++i) {
        // One header view per column, in column order, so that tableColumn() can use a column
        // number as its index here.
        headers_.push_back(std::make_unique<FwlQtTableColumnHeader>(*table_, static_cast<int>(i)));
    }
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                // The indicator can be cleared, which reports section -1; that and a section
                // without an identifier are ignored. Picking section 0 in descending order sends
                // one descriptor with the first identifier and false.
                if (!controller_ || section < 0 ||
                    section >= static_cast<int>(FwlSoftwareTableModel::kColumnIdentifiers.size())) {
                    return;
                }
                const std::string key(
                    FwlSoftwareTableModel::kColumnIdentifiers[static_cast<std::size_t>(section)]);
                controller_->tableViewSortDescriptorsDidChange(
                    {FwlSortDescriptor{key, order == Qt::AscendingOrder}});
            });
    // The connection belongs to the current selection model; giving the table another model later
    // would replace that object and lose it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (controller_) {
            controller_->tableViewSelectionDidChange();
        }
    });

    info_->setReadOnly(true);
    splitter_ = new QSplitter(Qt::Vertical, central);
    splitter_->addWidget(table_);
    splitter_->addWidget(info_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);

    auto* row = new FwlButtonRow(kDesignWidth, central);
    // Install, the default button, at the right; Close left of it.
    install_ = &row->addButton(QStringLiteral("Install"), kButtonWidth, FwlButtonRow::kMargin);
    // The inset is 12 + 96 + 8 = 116, leaving a gap of 8 between Close and Install.
    close_ = &row->addButton(QStringLiteral("Close"), kButtonWidth,
                             FwlButtonRow::kMargin + kButtonWidth + kButtonGap);
    // Stays disabled until setInstallButtonEnabled(true) is called.
    install_->button().setEnabled(false);
    install_->button().setDefault(true);
    connect(&install_->button(), &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->push_Install();
        }
    });
    connect(&close_->button(), &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->push_Close();
        }
    });

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(splitter_, 1);
    layout->addWidget(row);
    setCentralWidget(central);

    progress_ = new FwlQtProgressSheet(this);
    license_ = new FwlQtLicenseAgreementSheet(this);
    buildMenus();
    resize(kDesignWidth, 460);
    // Comes after the default size, so that a saved frame overrides it and a missing or unreadable
    // one leaves it in force.
    restoreFrame();
}

FwlQtMainWindow::~FwlQtMainWindow() = default;

// The controller is not owned. Whoever destroys it before the window must pass null here first, as
// the handlers call whatever pointer is stored.
void FwlQtMainWindow::setController(FwlMainWindowController* controller) {
    controller_ = controller;
    model_->setController(controller);
}

// The menu owns the action; menuItems_ keeps only a view of it with its selector, which
// validateMenuItems() and the controller use to tell the items apart.
QAction* FwlQtMainWindow::addMenuAction(QMenu& menu, const QString& title,
                                        const std::string& selector) {
    QAction* action = menu.addAction(title);
    menuItems_.push_back(std::make_unique<FwlQtMenuItem>(*action, selector));
    return action;
}

void FwlQtMainWindow::buildMenus() {
    // Titles as the interface names them; the controller localises them.
    appMenu_ = menuBar()->addMenu(QStringLiteral("Fetchwell"));
    QAction* about =
        addMenuAction(*appMenu_, QStringLiteral("About NewApplication"), kAboutSelector);
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, QString::fromStdString(windowTitle()),
                           QStringLiteral("%1 %2").arg(QApplication::applicationDisplayName(),
                                                       QApplication::applicationVersion()));
    });
    // Shows nothing yet: no part of the navigator keeps an install log.
    addMenuAction(*appMenu_, QStringLiteral("Install Log"),
                  std::string(FwlMainWindowController::kActionInstallLog));
    appMenu_->addSeparator();
    QAction* hide = addMenuAction(*appMenu_, QStringLiteral("Hide NewApplication"), kHideSelector);
    hide->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    connect(hide, &QAction::triggered, this, &QWidget::showMinimized);
    appMenu_->addSeparator();
    QAction* quit = addMenuAction(*appMenu_, QStringLiteral("Quit NewApplication"),
                                  std::string(FwlMainWindowController::kActionTerminate));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, [this] {
        if (controller_) {
            controller_->terminate_Application();
        }
    });
    // The enabled states are worked out afresh each time the menu opens, so a change in the
    // controller needs no call to the window.
    connect(appMenu_, &QMenu::aboutToShow, this, &FwlQtMainWindow::validateMenuItems);
}

// Only Install Log and Quit are put to the controller, and without one both are disabled. About
// and Hide are left as they are.
void FwlQtMainWindow::validateMenuItems() {
    for (const auto& item : menuItems_) {
        const std::string selector = item->action();
        const bool asksController = selector == FwlMainWindowController::kActionInstallLog ||
                                    selector == FwlMainWindowController::kActionTerminate;
        if (asksController && item->qAction()) {
            item->qAction()->setEnabled(controller_ && controller_->validateMenuItem(selector));
        }
    }
}

// The pointers are borrowed from menuItems_ and must not outlive the window.
std::vector<FwlMenuItemView*> FwlQtMainWindow::menuItems() {
    std::vector<FwlMenuItemView*> items;
    for (const auto& item : menuItems_) {
        items.push_back(item.get());
    }
    return items;
}

void FwlQtMainWindow::setGuideString(const std::string& text) {
    guide_->setText(QString::fromStdString(text));
}

void FwlQtMainWindow::setInfoText(const std::string& text) {
    info_->setPlainText(QString::fromStdString(text));
}

void FwlQtMainWindow::reloadTable() {
    // Like the table's own reload, the selected row stays selected while it exists.
    const std::optional<std::size_t> selected = selectedRow();
    {
        // Selection signals are held back while the rows are replaced and the old row is selected
        // again, so the controller does not hear of the steps in between. The block ends before
        // the controller is called, so a selection it makes then is reported as usual.
        const QSignalBlocker blocker(table_->selectionModel());
        model_->reload();
        if (selected && *selected < static_cast<std::size_t>(model_->rowCount())) {
            selectRow(*selected);
        }
    }
    // Rows are compared by number. With row 4 selected, a reload to 5 rows selects it again and
    // makes no call; a reload to 3 rows leaves no row 4, so the controller is told once.
    if (selectedRow() != selected && controller_) {
        controller_->tableViewSelectionDidChange();
    }
}

std::optional<std::size_t> FwlQtMainWindow::selectedRow() const {
    // The table allows a single selected row, so the first entry is the whole selection.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(rows.front().row());
}

// A row past the end is ignored and the present selection stays.
void FwlQtMainWindow::selectRow(std::size_t row) {
    if (row >= static_cast<std::size_t>(model_->rowCount())) {
        return;
    }
    const QModelIndex index = model_->index(static_cast<int>(row), 0);
    table_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    // Moves the current index, from which keyboard navigation goes on, to the same row; NoUpdate
    // keeps this from changing the selection a second time.
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void FwlQtMainWindow::setSortDescriptors(const std::vector<FwlSortDescriptor>& descriptors) {
    // The prototypes only: the table is sorted when the user picks a column.
    sortDescriptors_ = descriptors;
}

// An identifier that names no column gives null, so callers must test the result.
FwlTableColumnView* FwlQtMainWindow::tableColumn(std::string_view identifier) {
    const std::optional<int> column = FwlSoftwareTableModel::columnOfIdentifier(identifier);
    return column ? headers_[static_cast<std::size_t>(*column)].get() : nullptr;
}

void FwlQtMainWindow::setInstallButtonEnabled(bool enabled) {
    install_->button().setEnabled(enabled);
}

std::string FwlQtMainWindow::windowTitle() const {
    // The qualified name reaches Qt's own method; unqualified, the call would find this one, which
    // hides it, and recurse.
    return QMainWindow::windowTitle().toStdString();
}

void FwlQtMainWindow::setWindowTitle(const std::string& title) {
    QMainWindow::setWindowTitle(QString::fromStdString(title));
}

void FwlQtMainWindow::centerWindow() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // The frame geometry includes the title bar and borders, and move() places that outer corner,
    // so the window is centred as the user sees it. The available geometry leaves out panels and
    // docks.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void FwlQtMainWindow::showWindow() {
    show();
    raise();
    activateWindow();
}

bool FwlQtMainWindow::hasAttachedSheet() const {
    return progress_->isVisible() || license_->isVisible();
}

// Reads four numbers, x, y, width and height: "40 60 700 460" moves the window to 40, 60 and makes
// it 700 by 460. If one cannot be read, or a size is zero or negative, nothing is applied. A
// negative position is accepted, as a screen may lie left of or above the primary one.
void FwlQtMainWindow::restoreFrame() {
    if (!defaults_) {
        return;
    }
    const std::optional<std::string> saved =
        defaults_->stringForKey(std::string(FwlMainWindowController::kWindowFrameKey));
    if (!saved) {
        return;
    }
    std::istringstream in(*saved);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (in >> x >> y >> width >> height && width > 0 && height > 0) {
        move(x, y);
        resize(width, height);
    }
}

void FwlQtMainWindow::saveFrame() {
    if (!defaults_) {
        return;
    }
    // pos() counts the window's border and size() does not, just as move() and resize() take them,
    // so saving and restoring does not make the window creep or grow. The order of the numbers
    // must match restoreFrame().
    const QPoint at = pos();
    const QSize size = this->size();
    std::ostringstream out;
    out << at.x() << ' ' << at.y() << ' ' << size.width() << ' ' << size.height();
    defaults_->setObject(std::string(FwlMainWindowController::kWindowFrameKey),
                         platform::Value(out.str()));
}

void FwlQtMainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    event->accept();
    // Told last, once the frame is saved and the event accepted; the controller learns of the
    // closing but is not asked to allow it.
    if (controller_) {
        controller_->windowWillClose();
    }
}

} // namespace navigator

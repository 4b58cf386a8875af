#include "packaging/outline/ZUNOOutlineData.h"

#include "platform/ZUNOException.h"

namespace zuno::packaging {

ZUNOOutlineData::~ZUNOOutlineData() = default;

QWidget *ZUNOOutlineData::currentView()
{
    return nullptr;
}

void ZUNOOutlineData::updateViewWithData(const std::shared_ptr<ZUNOOutlineNode> &, bool)
{
    throw ZUNOException(QStringLiteral("updateViewWithData not implemented"),
                        QStringLiteral("updateViewWithData should be overriden by the child object"));
}

bool ZUNOOutlineData::updateDataFromView(const std::shared_ptr<ZUNOOutlineNode> &, bool)
{
    return true;
}

void ZUNOOutlineData::updateToolbarAndMenuControls(const std::shared_ptr<ZUNOOutlineNode> &) {}

QMenu *ZUNOOutlineData::rightClickMenu(const std::shared_ptr<ZUNOOutlineNode> &)
{
    return nullptr;
}

QList<QAction *> ZUNOOutlineData::variableMenuItems(const std::shared_ptr<ZUNOOutlineNode> &)
{
    return {};
}

QWidget *ZUNOOutlineData::firstTabControl(const std::shared_ptr<ZUNOOutlineNode> &)
{
    return nullptr;
}

QWidget *ZUNOOutlineData::lastTabControl(const std::shared_ptr<ZUNOOutlineNode> &)
{
    return nullptr;
}

bool ZUNOOutlineData::isValidDropFile(const QString &)
{
    return true;
}

void ZUNOOutlineData::parentNode(const std::shared_ptr<ZUNOOutlineNode> &, const QString &, const QString &)
{
}

void ZUNOOutlineData::parentFolderItem(const std::shared_ptr<ZUNOFolderItem> &, const QString &,
                                       const QString &, const QString &, const QString &)
{
}

bool ZUNOOutlineData::notifyAboutFileSystemChange(const QString &, const std::shared_ptr<ZUNOOutlineNode> &)
{
    return false;
}

std::optional<bool> ZUNOOutlineData::rename(const std::shared_ptr<ZUNOOutlineNode> &, const QString &)
{
    return std::nullopt;
}

std::optional<bool> ZUNOOutlineData::moveTo(const std::shared_ptr<ZUNOOutlineNode> &)
{
    return std::nullopt;
}

std::optional<bool> ZUNOOutlineData::performAction(QObject *)
{
    return std::nullopt;
}

void ZUNOOutlineData::parentRenamedFrom(const QString &, const QString &) {}

} // namespace zuno::packaging

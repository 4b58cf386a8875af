/*
 * Builds the status view from its form and hands out the form's widgets, which are null until
 * createView has run.
 */
#include "catalog/app/OVITunesViewController.h"

#include "core/ui/ZUNOView.h"
#include "ui_iTunesView.h"

namespace ovane {

// Defaulted here and not in the header, where Ui::iTunesView is only declared: destroying m_ui
// needs the complete type.
OVITunesViewController::OVITunesViewController() = default;
OVITunesViewController::~OVITunesViewController() = default;

std::unique_ptr<QWidget> OVITunesViewController::createView()
{
    return viewFromForm<zuno::core::ZUNOView>(m_ui);
}

QLabel *OVITunesViewController::mainImageView() const
{
    return m_ui ? m_ui->mainImageView : nullptr;
}

QLabel *OVITunesViewController::iconView() const
{
    return m_ui ? m_ui->iconView : nullptr;
}

QLabel *OVITunesViewController::label() const
{
    return m_ui ? m_ui->label : nullptr;
}

zuno::core::ZUNOProgressIndicator *OVITunesViewController::progressIndicator() const
{
    return m_ui ? m_ui->progressIndicator : nullptr;
}

} // namespace ovane

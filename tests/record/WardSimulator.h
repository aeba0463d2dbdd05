#pragma once
// The HIS simulator on a loopback address with a ward of the test's own in place of the shipped
// inpatients, and a doctor logged in to it.
#include "HisSimulator.h"
#include "core/HisSession.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace ostrel::testing {

// Milliseconds of China time (UTC+8) on a day of December 2015.
inline qint64 chinaMs(int day, int hour)
{
    return (QDateTime(QDate(2015, 12, day), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch() - 8 * 3600) * 1000;
}

// Writes the shipped fixture into `folder` with the rows `ward` makes (given the organisation code)
// as the inpatients, starts the simulator on it, points the HIS host at it and logs doctor01 in on
// `session`.  Null when any step fails.
inline std::unique_ptr<sim::HisSimulator> startWardSimulator(HisSession& session, const QString& folder,
                                                             const std::function<QJsonArray(const QString&)>& ward)
{
    QFile shipped(QString::fromStdString(sim::HisSimulator::defaultDataDir()) + "/his.json");
    if (!shipped.open(QIODevice::ReadOnly)) return nullptr;
    QJsonObject data = QJsonDocument::fromJson(shipped.readAll()).object();
    QJsonObject views = data["views"].toObject();
    views["ncm.ipr.V_PATIENTINFOBED"] = ward(data["organisationCode"].toString());
    data["views"] = views;
    QFile mine(folder + "/his.json");
    if (!mine.open(QIODevice::WriteOnly) || mine.write(QJsonDocument(data).toJson()) < 0) return nullptr;
    mine.close();
    QDir().mkpath(folder + "/tovk");

    auto his = std::make_unique<sim::HisSimulator>(folder.toStdString());
    if (!his->startOnFreeAddress()) return nullptr;
    writeSetting(setting::HisHost, his->address());
    if (!networkLogin(session, "doctor01", "his-pass-01").ok) return nullptr;
    readOrganisationCode(session);
    return his;
}

} // namespace ostrel::testing

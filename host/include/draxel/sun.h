#pragma once
// The drawing's sun, an object of the host's scene modules: the date and time it shines at,
// its daylight-saving flag and where it stands (altitude, azimuth and the direction towards
// it in drawing coordinates). The scene module "KvSceneUI.pgx" registers the service
// "SceneUI_Service" and publishes "ActiveSunId" (KvActiveSunIdFn) under it; the object module
// "KvSceneOE.odm" brings the sun's class.

#include "draxel/db.h"
#include "draxel/ge.h"

// A local calendar date and time of day.
class DRAXEL_API KvDbDate {
public:
    KvDbDate() = default;
    KvDbDate(int month, int day, int year, int hour, int minute, int second, int millisecond = 0)
        : m_month(month), m_day(day), m_year(year), m_hour(hour), m_minute(minute), m_second(second),
          m_millisecond(millisecond) {}
    void getDate(short& month, short& day, short& year) const;
    void setDate(int month, int day, int year);
    void getTime(short& hour, short& minute, short& second, short& millisecond) const;
    void setTime(int hour, int minute, int second, int millisecond);
    int month() const { return m_month; }
    int day() const { return m_day; }
    int year() const { return m_year; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }
    int millisecond() const { return m_millisecond; }
    bool operator==(const KvDbDate&) const = default;

private:
    int m_month = 6, m_day = 21, m_year = 2014;
    int m_hour = 15, m_minute = 0, m_second = 0, m_millisecond = 0;
};

class DRAXEL_API KvDbSun : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    KvDbSun();

    const KvDbDate& dateTime() const { return m_dateTime; }
    Drxl::ErrorStatus setDateTime(const KvDbDate& date);
    bool isDayLightSavingsOn() const { return m_daylightSaving; }
    Drxl::ErrorStatus setDayLightSavingsOn(bool on);
    // Degrees; eInvalidInput (value kept) outside [-90, 90] or not finite.
    double altitude() const { return m_altitude; }
    Drxl::ErrorStatus setAltitude(double degrees);
    // Degrees from north through east; eInvalidInput (value kept) outside [-180, 180] or not finite.
    double azimuth() const { return m_azimuth; }
    Drxl::ErrorStatus setAzimuth(double degrees);
    // Unit vector towards the sun; eInvalidInput (value kept) for a zero or non-finite vector.
    const KvGeVector3d& sunDirection() const { return m_direction; }
    Drxl::ErrorStatus setSunDirection(const KvGeVector3d& direction);

private:
    KvDbDate m_dateTime;
    bool m_daylightSaving = false;
    double m_altitude = 0, m_azimuth = 0;
    KvGeVector3d m_direction{0, 0, 1};
};

// "ActiveSunId" of "SceneUI_Service": the working drawing's active sun; with createIfNone a
// drawing without one gets a new sun. A null id when there is none.
using KvActiveSunIdFn = Drxl::ErrorStatus (*)(KvDbObjectId& sunId, bool createIfNone);

#pragma once
// Working in the world coordinate system for the length of a command.

// Set once the command made the world system current; restores the previous UCS when the
// guard goes, on every way out of the command.
class WorldUcsGuard {
public:
    WorldUcsGuard() = default;
    ~WorldUcsGuard();
    WorldUcsGuard(const WorldUcsGuard&) = delete;
    WorldUcsGuard& operator=(const WorldUcsGuard&) = delete;

    // Makes the world system current when the current UCS is another; the guard is set when
    // that switch succeeded.
    void switchToWorld();
    bool isSet() const { return m_set; }
    void set() { m_set = true; }
    void clear() { m_set = false; }

private:
    bool m_set = false;
};

// When the guard is set, restores the previous UCS and clears the guard once that succeeded.
void restorePreviousUcs(WorldUcsGuard& guard);

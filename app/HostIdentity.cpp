/*
 * Keeps one identity record per process behind a lock: a setter replaces all its fields together,
 * and readers get a copy. The crash log pointer is a separate atomic, so reading it never waits
 * for that lock.
 */
#include "app/HostIdentity.h"

#include <atomic>

namespace
{
juce::CriticalSection& IdentityLock()
{
    // A function-local static is built on first use, so callers do not depend on the order in
    // which static objects are initialised.
    static juce::CriticalSection lock;
    return lock;
}

HostIdentity& Identity()
{
    static HostIdentity identity;
    return identity;
}

std::atomic<StrandelInterface*> crashLogInterface { nullptr };
} // namespace

void SetHostIdentity(int instrumentType, const juce::String& productName, const juce::String& version, bool beta,
                     const juce::String& extraText)
{
    const juce::ScopedLock sl(IdentityLock());
    auto& id = Identity();
    id.instrumentType = instrumentType;
    id.productName = productName;
    id.productNameWithoutSpaces = productName.removeCharacters(" ");
    id.version = version;
    id.beta = beta;
    id.extraText = extraText;
}

HostIdentity GetHostIdentity()
{
    const juce::ScopedLock sl(IdentityLock());
    return Identity();
}

juce::String GetVersion() { return GetHostIdentity().version; }
bool IsBetaBuild() { return GetHostIdentity().beta; }

juce::String GetVersionText()
{
    // One copy supplies both values, so version and beta come from the same SetHostIdentity call.
    const auto id = GetHostIdentity();
    return VersionText(id.version, id.beta);
}

juce::String VersionText(const juce::String& version, bool beta)
{
    if (! beta && ! version.containsIgnoreCase("beta"))
        return version;
    // Cuts at the last "beta" in any case: "3.0.50beta" leaves the head "3.0.50", which splits
    // into "3.0" and "50".
    const int betaAt = version.toLowerCase().lastIndexOf("beta");
    const juce::String head = betaAt >= 0 ? version.substring(0, betaAt) : version;
    const int dot = head.lastIndexOfChar('.');
    const juce::String main = dot >= 0 ? head.substring(0, dot) : head;
    // Without a dot, dot is -1 and the substring starts at 0, so the whole head is used.
    const juce::String last = head.substring(dot + 1);
    return main + "  BETA " + last;
}

void SetCrashLogInterface(StrandelInterface* owner) noexcept { crashLogInterface.store(owner); }

void ClearCrashLogInterface() noexcept { crashLogInterface.store(nullptr); }

StrandelInterface* GetCrashLogInterface() noexcept { return crashLogInterface.load(); }


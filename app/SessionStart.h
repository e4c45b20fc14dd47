#pragma once
// One Lumbra per desktop session, seen from the start: a later start hands its list file to the
// running Lumbra and ends; the running one shows that list in its own window, as "Открыть
// список" would, and comes to the front.
#include <QByteArray>

#include <memory>
#include <optional>

#include "app/SessionInstance.h"

class MainWindow;

// The exit code when this start ends here: 0 when the running Lumbra took the list (or was only
// to come to the front), 1 when it did not answer, which the user is told. nullopt when this is
// the session's first Lumbra (held keeps its name) or there is no session bus.
std::optional<int> HandToRunningLumbra(const QByteArray& listAtStart,
                                       std::unique_ptr<SessionInstance>& held);

// What the running Lumbra does for a later start.
SessionInstance::Requests WindowRequests(MainWindow& window);

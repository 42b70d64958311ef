// Whether the launcher runs set-user-ID or set-group-ID: such a run neither executes itself again with another
// library search path nor keeps a class-data archive, since it would do so with rights the user does not have.
#pragma once

bool RunsSetId(void);

// W5 by deployment: one error record through the shared library in each way
// the logger can be set up, against one write(2) of a 200-byte line.
#pragma once

namespace bench {

// Sets up each deployment in turn (files beside the executable and the
// library, $TMPDIR and the hive variable of this process), measures, and
// prints the table. Answers false when a deployment did not log as it must.
bool RunLogDeployments(int batches);

}  // namespace bench

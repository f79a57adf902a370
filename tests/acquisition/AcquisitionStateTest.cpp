/*
 * Checks how TAcquisitionState moves between closed, connected, retrying and stopped. Its text,
 * staleness and detail follow the calls made on it. After Opened, only the first ReportArrived
 * returns true. Each Lost counts one more attempt and greys the state. Only a report after a
 * reopening clears the attempts. A stop or close keeps the count of transfer errors in its detail.
 */
#include <gtest/gtest.h>

#include "acquisition/AcquisitionState.h"

TEST(AcquisitionStateTest, ALossCountsItsAttemptsAndGreysUntilTheNextReport)
{
    TAcquisitionState s;
    s.Opened();
    EXPECT_TRUE(s.ReportArrived());
    EXPECT_FALSE(s.ReportArrived()); // nothing changes with further reports
    EXPECT_EQ(s.Text(), "connected");
    EXPECT_FALSE(s.Stale());

    s.Lost("Connection lost");
    EXPECT_EQ(s.Text(), "retry 1");
    EXPECT_TRUE(s.Stale());
    s.Opened();
    // Open again, but no report yet: a loss now is the second attempt.
    EXPECT_TRUE(s.Stale());
    // This is the second attempt because no report came after the reopening just before. A report
    // that comes before the next Opened does not reset the count.
    s.Lost("Connection lost");
    EXPECT_EQ(s.Text(), "retry 2");
    EXPECT_EQ(s.Detail(), "Connection lost, opening it again (attempt 2): Connection lost.");
    // A report that arrives before the reopening succeeded changes nothing.
    EXPECT_FALSE(s.ReportArrived());
    s.Opened();
    EXPECT_TRUE(s.ReportArrived());
    EXPECT_FALSE(s.Stale());
    EXPECT_EQ(s.Attempts(), 0);
}

TEST(AcquisitionStateTest, AStopSaysWhyAndWhatToDo)
{
    TAcquisitionState s;
    EXPECT_EQ(s.Text(), "closed");
    s.Opened();
    s.ReportArrived();
    // The transfer-error count outlives both the stop and the close: each detail ends with the
    // same line.
    s.SetTransferErrors(3);
    s.Stopped("End of recorded file a.txt reached");
    EXPECT_EQ(s.Text(), "stopped");
    EXPECT_TRUE(s.Stale());
    EXPECT_EQ(s.Detail(),
              "Acquisition stopped: End of recorded file a.txt reached. Click \"Device:\" and choose "
              "the connection to start again.\n3 corrupted reports dropped as transfer errors.");
    s.Closed();
    EXPECT_EQ(s.Detail(), "No connection open.\n3 corrupted reports dropped as transfer errors.");
}

#pragma once
// The quantity the sweeping graph shows, chosen with the "PhDff", "relFre"
// and "absFre" buttons. The counter's status handling switches it (a report
// mode without phases cannot show phase differences) and the graph draws it.

/// Quantity shown in the graph.
enum class TGraphQuantity {
    PhaDiff, ///< phase difference in ps per division
    RelFre,  ///< relative frequency deviation in 1E-12 per division
    AbsFre,  ///< absolute frequency deviation in µHz per division
};

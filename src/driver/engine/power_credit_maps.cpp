// The two-parameter maps' side of PowerCredit (power_credit.h): the cells
// that need a plane's sums at one N point by point, and their companions.
//
// The kernel hands over each plane at each N; its rows and columns are
// summed at once into the call's lines (a plane's rows and columns over N,
// an N's rows and columns over the planes), which are credited once per
// call, as the counts' finer families are (unit_tally.h).

#include <algorithm>

#include "driver/engine/power_credit.h"

namespace admixsweep {

namespace {

// The quantities of a line, in power quantity order.
constexpr int kLineQuantities = kPowerQuantities;

}  // namespace

// Gates the extra work of taking sums point by point. With no active maps it answers false at
// once; otherwise one wanted family out of the five listed is enough.
bool PowerCredit::wants_rows() const {
    if (!maps_.active()) return false;
    for (const MapCredit::Family f :
         {MapCredit::kPlaneRow, MapCredit::kPlaneColumn, MapCredit::kPlaneSize, MapCredit::kRowSize,
          MapCredit::kColumnSize})
        if (maps_.wants(f)) return true;
    return false;
}

// Sizes the buffers for the largest tile and sets them to zero, which credit_row relies on because
// it only adds to plane_line_ and size_line_. A smaller tile keeps the same layout: its columns
// still start at line_rows_, not at its own row count.
void PowerCredit::size_map_lines(std::int32_t tile_rows, std::int32_t tile_cols) {
    lines_ = static_cast<std::size_t>(tile_rows) + tile_cols;
    line_rows_ = tile_rows;
    const std::size_t J = critical_.count;
    line_sum_.assign(kLineQuantities * lines_, 0);
    plane_line_.assign(J * kPlaneBatch * lines_ * kLineQuantities, 0);
    size_line_.assign(J * n_chunk_ * lines_ * kLineQuantities, 0);
}

// A plain function pointer carries no object, so the context must be the PowerCredit whose place_
// and row buffers belong to the running call.
void PowerCredit::row_done(void* context, std::int32_t i, std::int32_t n) {
    static_cast<PowerCredit*>(context)->credit_row(i, n);
}

// Splits one plane's sums at one N into row and column sums, then adds these to two running
// buffers: the plane's, which gathers over N, and the N's, which gathers over planes. It handles
// the four quantities from defined to disagreement; the two null quantities come later, in
// credit_map_lines.
void PowerCredit::credit_row(std::int32_t i, std::int32_t n) {
    const TilePlace& place = *place_;
    const std::int32_t* where = &levels_[static_cast<std::size_t>(i) * kPlaneSlots];
    const std::int32_t cols = place.cols;
    // Rounded up, since the last row may be partly filled: 10 points in 4 columns give (10 + 3) /
    // 4 = 3 rows.
    const std::int32_t rows = (place.points + cols - 1) / cols;
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        PowerUnits total[kPowerDisagreementSum + 1];
        for (int q = kPowerDefined; q <= kPowerDisagreementSum; ++q) {
            // Whether a point is defined does not depend on the critical value, so row_defined_
            // serves every j, while the sums have one padded stretch per critical value and
            // quantity.
            const std::int64_t* units =
                q == kPowerDefined ? row_defined_.data()
                                   : &row_units_[(j * kPowerSums + q - kPowerMixedSum) * padded_];
            PowerUnits* row = &line_sum_[q * lines_];
            PowerUnits* column = row + line_rows_;
            // Clears the full width, so columns beyond this tile's width stay 0 and add nothing
            // below.
            std::fill(row, row + lines_, 0);
            PowerUnits t = 0;
            for (std::int32_t k = 0, r = 0, c = 0; k < place.points; ++k) {
                row[r] += units[k];
                column[c] += units[k];
                t += units[k];
                if (++c == cols) c = 0, ++r;
            }
            total[q] = t;
        }
        // A cell of plane level and N needs just the total over the points, so it is credited here
        // directly and has no line buffer.
        maps_.quantities(MapCredit::kPlaneSize, where, place.first_n + n, 0, j,
                         power_quantity(kPowerDefined), kPowerDisagreementSum + 1, total);
        // The buffers run by line and then quantity, the reverse of line_sum_, so that one line's
        // six quantities lie side by side when they are handed to maps_. Slots 4 and 5 are left
        // for the companions.
        PowerUnits* plane = &plane_line_[(j * kPlaneBatch + i) * lines_ * kLineQuantities];
        PowerUnits* size = &size_line_[(j * n_chunk_ + n) * lines_ * kLineQuantities];
        for (std::size_t line = 0; line < lines_; ++line) {
            // Skips the gap between this tile's last row and the first column, which exists when
            // the tile has fewer rows than the buffers allow.
            if (line >= static_cast<std::size_t>(rows) && line < line_rows_) continue;
            for (int q = kPowerDefined; q <= kPowerDisagreementSum; ++q) {
                const PowerUnits v = line_sum_[q * lines_ + line];
                plane[line * kLineQuantities + q] += v;
                size[line * kLineQuantities + q] += v;
            }
        }
    }
}

// Must run after credit_row has seen the call's planes and N's, and while place_ still describes
// that call. It completes each line with its companion sums, credits it and clears it.
void PowerCredit::credit_map_lines(std::int32_t planes) {
    const TilePlace& place = *place_;
    const std::int32_t cols = place.cols, nc = place.n_count;
    const std::int32_t rows = (place.points + cols - 1) / cols;
    // The points of the tile in row r and in column c.
    auto in_row = [&](std::int32_t r) {
        return static_cast<std::int64_t>(std::min(cols, place.points - r * cols));
    };
    // Counts the points k with k % cols == c. With 10 points in 4 columns, columns 0 to 3 hold 3,
    // 3, 2 and 2, while the rows hold 4, 4 and 2; both add up to 10.
    auto in_column = [&](std::int32_t c) {
        return static_cast<std::int64_t>((place.points - c + cols - 1) / cols);
    };
    // The companions: each counts for every point of its plane at its N.
    auto add_companions = [&](PowerUnits* line, std::int64_t defined, PowerUnits units) {
        for (std::int32_t r = 0; r < rows; ++r) {
            line[r * kLineQuantities + kPowerNullDefined] += defined * in_row(r);
            line[r * kLineQuantities + kPowerFalsePositiveSum] += units * in_row(r);
        }
        for (std::int32_t c = 0; c < cols; ++c) {
            PowerUnits* at = line + (line_rows_ + c) * kLineQuantities;
            at[kPowerNullDefined] += defined * in_column(c);
            at[kPowerFalsePositiveSum] += units * in_column(c);
        }
    };
    auto credit = [&](MapCredit::Family row_family, MapCredit::Family column_family,
                      const std::int32_t* where, std::int32_t other, std::int32_t j,
                      PowerUnits* line) {
        const int q0 = power_quantity(0);
        for (std::int32_t r = 0; r < rows; ++r)
            maps_.quantities(row_family, where, place.row0 + r, other, j, q0, kLineQuantities,
                             line + r * kLineQuantities);
        for (std::int32_t c = 0; c < cols; ++c)
            maps_.quantities(column_family, where, place.col0 + c, other, j, q0, kLineQuantities,
                             line + (line_rows_ + c) * kLineQuantities);
        // Zeroes the line for the next call; without this its sums would be credited again.
        std::fill(line, line + lines_ * kLineQuantities, 0);
    };
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        for (std::int32_t i = 0; i < planes; ++i) {
            const std::int32_t* where = &levels_[static_cast<std::size_t>(i) * kPlaneSlots];
            std::int64_t defined = 0;
            PowerUnits units = 0;
            for (std::int32_t n = 0; n < nc; ++n) {
                // The companion arrays are strided by this call's nc, unlike size_line_, which is
                // strided by n_chunk_. The defined flags have no critical value index.
                const std::int64_t d = companion_defined_[n * kPlaneBatch + i];
                const std::int64_t u = companion_[(j * nc + n) * kPlaneBatch + i];
                defined += d;
                units += u;
                // The sum is widened before the multiplication: a probability of 1 is 2^62 units,
                // so two points would already reach 2^63 and overflow 64 bits.
                const PowerUnits null[2] = {d * place.points,
                                            static_cast<PowerUnits>(u) * place.points};
                maps_.quantities(MapCredit::kPlaneSize, where, place.first_n + n, 0, j,
                                 power_quantity(kPowerNullDefined), 2, null);
            }
            PowerUnits* line = &plane_line_[(j * kPlaneBatch + i) * lines_ * kLineQuantities];
            add_companions(line, defined, units);
            credit(MapCredit::kPlaneRow, MapCredit::kPlaneColumn, where, 0, j, line);
        }
        // The same companions are now summed over planes for each N. No plane is involved in these
        // cells, so the levels pointer is null and the N index goes in as the other coordinate.
        for (std::int32_t n = 0; n < nc; ++n) {
            std::int64_t defined = 0;
            PowerUnits units = 0;
            for (std::int32_t i = 0; i < planes; ++i) {
                defined += companion_defined_[n * kPlaneBatch + i];
                units += companion_[(j * nc + n) * kPlaneBatch + i];
            }
            PowerUnits* line = &size_line_[(j * n_chunk_ + n) * lines_ * kLineQuantities];
            add_companions(line, defined, units);
            credit(MapCredit::kRowSize, MapCredit::kColumnSize, nullptr, place.first_n + n, j,
                   line);
        }
    }
}

}  // namespace admixsweep

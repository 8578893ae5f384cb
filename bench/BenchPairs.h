#pragma once

#include <QList>
#include <QString>

// Paired rounds: a job and its yardstick run one after the other on fresh copies, in turns
// first, so that the machine's other work weighs on both alike; each round gives a ratio,
// and the ratios, not the best times of different rounds, are what a benchmark reports.

// The median, the smallest and the largest of the values.
struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};
Spread SpreadOf(QList<double> values);
// "1.12x (1.05-1.31)": the median ratio with the smallest and the largest.
QString RatioText(const QList<double> &ratios);

// Copies the file as `cp` does, inside the kernel (copy_file_range), and writes it to the
// disk before returning (fdatasync). Returns false when it cannot.
bool KernelCopy(const QString &source, const QString &target);
// Writes the file's dirty pages to the disk, so that they are not flushed inside the next job.
bool SyncFile(const QString &path);

#pragma once

// The printer I/O channel through the maker's I/O plug-in.
class FwlIOAccessManager {
public:
    // The process-wide manager, created on first use and kept to the end of the process.
    static FwlIOAccessManager& sharedManager();

    // True when the maker's printer I/O plug-in is installed.
    bool isExistIO() const;
};

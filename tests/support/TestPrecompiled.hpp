// TestPrecompiled.hpp - the heavy headers every suite of a layer includes, compiled once per suite.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if POSTLARK_PCH_ASIO
#include <asio.hpp>
#endif
#if POSTLARK_PCH_QT_CORE
#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#endif
#if POSTLARK_PCH_QT_WIDGETS
#include <QApplication>
#include <QtTest>
#include <QtWidgets>
#endif

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: page
    signal back()
    readonly property bool wide: width > height

    RowLayout {
        id: bar
        width: parent.width
        height: 56
        spacing: 4
        ToolButton {
            objectName: "back"
            implicitWidth: 56
            implicitHeight: 48
            text: "‹ 戻る"
            onClicked: page.back()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: computerScreen.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: window.ink
                font.pixelSize: 18
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                text: computerScreen.model
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: window.faint
                font.pixelSize: 12
                visible: text.length > 0
            }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: grid.implicitHeight + 24
        clip: true

        GridLayout {
            id: grid
            x: 12
            width: parent.width - 24
            columns: page.wide ? 2 : 1
            columnSpacing: 12
            rowSpacing: 12

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: figures.implicitHeight + 24
                Layout.alignment: Qt.AlignTop
                radius: 12
                color: window.card
                ColumnLayout {
                    id: figures
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Label {
                        objectName: "menuBar"
                        Layout.fillWidth: true
                        text: computerScreen.menuBar
                        textFormat: Text.PlainText
                        color: window.ink
                        font.pixelSize: 16
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Repeater {
                            model: computerScreen.gauges
                            RingGauge {
                                Layout.fillWidth: true
                                title: modelData.title
                                fraction: modelData.fraction
                                text: modelData.text
                                tint: modelData.tint
                            }
                        }
                    }
                    Label {
                        objectName: "source"
                        Layout.fillWidth: true
                        text: computerScreen.source + (computerScreen.age.length > 0 ? "\n" + computerScreen.age : "")
                        color: computerScreen.age.length > 0 ? window.warning : window.faint
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 12
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 160
                    radius: 12
                    color: window.card
                    Label {
                        x: 12; y: 8
                        text: "CPU（直近2時間・" + computerScreen.history.length + "分）"
                        color: window.faint
                        font.pixelSize: 12
                    }
                    HistoryChart {
                        x: 12; y: 30
                        width: parent.width - 24
                        height: parent.height - 42
                        points: computerScreen.history
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: alertColumn.implicitHeight + 24
                    radius: 12
                    color: window.card
                    ColumnLayout {
                        id: alertColumn
                        x: 12; y: 12
                        width: parent.width - 24
                        spacing: 6
                        Label { text: "アラート"; color: window.faint; font.pixelSize: 12 }
                        Label {
                            text: "アラートはありません"
                            color: window.ink
                            visible: computerScreen.alerts.length === 0
                        }
                        Repeater {
                            model: computerScreen.alerts
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                textFormat: Text.PlainText
                                color: window.tint("red")
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}

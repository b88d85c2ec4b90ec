import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: page
    signal open(string macID, string name, string model)

    Component.onCompleted: computers.refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: "コンピュータ"
                color: window.ink
                font.pixelSize: 24
                font.bold: true
            }
            ToolButton {
                objectName: "refresh"
                implicitWidth: 48
                implicitHeight: 48
                text: "更新"
                onClicked: computers.refresh()
            }
            ToolButton {
                objectName: "signOut"
                implicitWidth: 88
                implicitHeight: 48
                text: "サインアウト"
                onClicked: account.signOut()
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: computers.message
            textFormat: Text.PlainText
            color: window.tint("red")
            wrapMode: Text.Wrap
            visible: text.length > 0
        }
        Label {
            Layout.fillWidth: true
            Layout.margins: 16
            text: "このアカウントにはまだコンピュータがありません"
            color: window.faint
            wrapMode: Text.Wrap
            visible: list.count === 0 && computers.message.length === 0
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: computers
            spacing: 1
            delegate: ItemDelegate {
                objectName: "computer-" + macID
                width: ListView.view.width
                height: 72
                leftPadding: 16
                rightPadding: 16
                background: Rectangle { color: parent.down ? Qt.darker(window.card, 1.1) : window.card }
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: computerName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: window.ink
                        font.pixelSize: 17
                    }
                    Label {
                        Layout.fillWidth: true
                        text: (computerModel.length > 0 ? computerModel + "・" : "") + updated
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: window.faint
                        font.pixelSize: 13
                    }
                }
                onClicked: page.open(macID, computerName, computerModel)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Window

ApplicationWindow {
    id: window
    width: 360
    height: 720
    visible: true
    title: "kelvora"

    readonly property bool dark: appearance.dark
    readonly property color ink: dark ? "#f2f2f2" : "#1c1c1e"
    readonly property color faint: dark ? "#a0a0a8" : "#6c6c70"
    readonly property color paper: dark ? "#1c1c1e" : "#f2f2f7"
    readonly property color card: dark ? "#2c2c2e" : "#ffffff"
    readonly property color accent: dark ? "#0a84ff" : "#007aff"
    readonly property color warning: dark ? "#ffd60a" : "#a05a00"  // text that must stay readable
    function tint(name) {
        return name === "red" ? (dark ? "#ff453a" : "#ff3b30")
             : name === "yellow" ? (dark ? "#ffd60a" : "#ffcc00")
             : (dark ? "#30d158" : "#34c759")
    }

    color: paper
    // The controls draw with the same colours as the pages.
    palette.window: paper
    palette.windowText: ink
    palette.base: card
    palette.text: ink
    palette.button: card
    palette.buttonText: accent
    palette.placeholderText: faint
    palette.highlight: accent

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: account.signedIn ? computersPage : signInPage
    }

    readonly property bool signedIn: account.signedIn
    onSignedInChanged: {
        computerScreen.leave()
        stack.replace(null, signedIn ? computersPage : signInPage)
    }

    Component {
        id: signInPage
        SignInPage {}
    }
    Component {
        id: computersPage
        ComputersPage {
            onOpen: (macID, name, model) => {
                computerScreen.show(macID, name, model)
                stack.push(computerPage)
            }
        }
    }
    Component {
        id: computerPage
        ComputerPage {
            onBack: {
                computerScreen.leave()
                stack.pop()
                computers.refresh()
            }
        }
    }
}
